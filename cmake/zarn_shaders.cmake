# GLSL shaders compiled to SPIR-V by glslc at build time and embedded as C arrays.
find_program(GLSLC glslc REQUIRED)

# zarn_shader(TARGET SOURCE NAME [DEFINES d...]): compiles SOURCE into <build>/spirv/NAME.inc,
# a braced list of 32-bit words, includable from the target's sources as "NAME.inc".
function(zarn_shader target source name)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/spirv)
  set(out ${outdir}/${name}.inc)
  set(defs)
  foreach(d ${ARGN})
    list(APPEND defs -D${d})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND ${GLSLC} --target-env=vulkan1.2 -O ${defs} -mfmt=c -MD -MF ${out}.d -o ${out} ${source}
    DEPENDS ${source}
    DEPFILE ${out}.d
    COMMENT "glslc ${name}"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY zarn_shader_outputs ${out})
  target_include_directories(${target} PRIVATE ${outdir})
endfunction()

# Call after the last zarn_shader of a target: its sources wait for the compiled words.
function(zarn_shaders_done target)
  get_property(outs TARGET ${target} PROPERTY zarn_shader_outputs)
  add_custom_target(${target}_spirv DEPENDS ${outs})
  add_dependencies(${target} ${target}_spirv)
endfunction()
