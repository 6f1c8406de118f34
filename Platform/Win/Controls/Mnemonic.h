#pragma once
// The access key of a text: the letter a menu item, a menu bar's title or a
// control's label underlines. One reading for the platform's menus and
// dialogs and for the skinned menus drawn over them.

#include <string_view>

namespace win {

// The character after the first single '&' of `text` ("&&" stands for an
// '&' itself), A to Z given in lower case; 0 when there is none.
char Mnemonic(std::string_view text);

} // namespace win
