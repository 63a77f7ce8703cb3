/*
 * Defines the closed set of menu roles as a variant of small structs, where a few carry the words
 * their title needs and the rest are empty tags.
 */
#pragma once
// The menus the framework builds itself name each item's role; the role gives its English title.
#include <cstdint>
#include <string>
#include <variant>

namespace zarn {

namespace menu_role {
struct Cut {};
struct Copy {};
struct Paste {};
struct SelectAll {};
struct Undo {};
struct Redo {};
struct LearnSpelling {};
struct NoGuessesFound {};
struct Spellcheck {};
struct SpellcheckLanguages {};
// Titled and TitledAlt both give their title back unchanged; as separate types they stay
// distinguishable to code that visits the role.
struct Titled { std::string title; };
struct TitledAlt { std::string title; };
struct Minimize {};
struct Close {};
struct About { std::string app; };
struct Services {};
struct Hide { std::string app; };
struct HideOthers {};
struct ShowAll {};
struct Quit { std::string app; };
}  // namespace menu_role

using MenuRole =
    std::variant<menu_role::Cut, menu_role::Copy, menu_role::Paste, menu_role::SelectAll, menu_role::Undo,
                 menu_role::Redo, menu_role::LearnSpelling, menu_role::NoGuessesFound, menu_role::Spellcheck,
                 menu_role::SpellcheckLanguages, menu_role::Titled, menu_role::TitledAlt, menu_role::Minimize,
                 menu_role::Close, menu_role::About, menu_role::Services, menu_role::Hide, menu_role::HideOthers,
                 menu_role::ShowAll, menu_role::Quit>;

// Returns a string of its own, so the title outlives the role. An About with app "Notes" gives
// "About Notes".
std::string menu_role_title(const MenuRole& role);

}  // namespace zarn
