/*
 * Gives the English title of a menu role, choosing one branch per variant alternative at compile
 * time and building the text from the role's own title or application name where it carries one.
 */
#include "zarn/src/runtime/input/menu_roles.h"

#include <type_traits>

namespace zarn {

std::string menu_role_title(const MenuRole& role) {
  // The lambda spells out std::string as its return type because the branches yield literals, a
  // stored title and concatenations, while std::visit needs one type from all of them.
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        namespace m = menu_role;
        // Only the matching branch is compiled for a role, so r.title and r.app may appear
        // although most roles have neither. A role without a branch of its own lands in the last
        // else and compiles there only if it has an app member.
        if constexpr (std::is_same_v<R, m::Cut>) return "Cut";
        else if constexpr (std::is_same_v<R, m::Copy>) return "Copy";
        else if constexpr (std::is_same_v<R, m::Paste>) return "Paste";
        else if constexpr (std::is_same_v<R, m::SelectAll>) return "Select All";
        else if constexpr (std::is_same_v<R, m::Undo>) return "Undo";
        else if constexpr (std::is_same_v<R, m::Redo>) return "Redo";
        else if constexpr (std::is_same_v<R, m::LearnSpelling>) return "Learn Spelling";
        else if constexpr (std::is_same_v<R, m::NoGuessesFound>) return "No Guesses Found";
        else if constexpr (std::is_same_v<R, m::Spellcheck>) return "Spellcheck";
        else if constexpr (std::is_same_v<R, m::SpellcheckLanguages>) return "Spellcheck Languages";
        else if constexpr (std::is_same_v<R, m::Titled> || std::is_same_v<R, m::TitledAlt>) return r.title;
        else if constexpr (std::is_same_v<R, m::Minimize>) return "Minimize";
        else if constexpr (std::is_same_v<R, m::Close>) return "Close";
        else if constexpr (std::is_same_v<R, m::About>) return "About " + r.app;
        else if constexpr (std::is_same_v<R, m::Services>) return "Services";
        else if constexpr (std::is_same_v<R, m::Hide>) return "Hide " + r.app;
        else if constexpr (std::is_same_v<R, m::HideOthers>) return "Hide Others";
        else if constexpr (std::is_same_v<R, m::ShowAll>) return "Show All";
        else return "Quit " + r.app;
      },
      role);
}

}  // namespace zarn
