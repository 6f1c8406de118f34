/*
 * Turns resource script text into entries of a ResourceSet by recursive descent over a token list.
 * ParseText tokenizes one source and loops over its statements: it reads a name and a type, then
 * hands over to the method for that kind, which consumes the rest, has the bytes encoded or
 * converted and passes them to Add. These methods share the cursor m_pos, so each must leave it
 * just past its own statement. Symbols and strings gather across files in m_defines and m_strings;
 * Finish must run after the last file, since strings reach the set only there. Mistakes end the
 * run with a CompileError.
 */
#include "Resources/Compiler/Parser.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "Resources/Compiler/Symbols.h"

namespace rescomp {

namespace {

// Windows' default styles of the control statements; every control also
// gets WS_CHILD | WS_VISIBLE.
constexpr std::uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsPopup = 0x80000000;
constexpr std::uint32_t kWsBorder = 0x00800000, kWsSysMenu = 0x00080000, kWsCaption = 0x00C00000;
constexpr std::uint32_t kWsGroup = 0x00020000, kWsTabStop = 0x00010000, kWsVScroll = 0x00200000;

enum ClassAtom : std::uint16_t {
    kButton = 0x80,
    kEdit = 0x81,
    kStatic = 0x82,
    kListBox = 0x83,
    kScrollBar = 0x84,
    kComboBox = 0x85,
};

// How the operands after the keyword are laid out. Text reads a text, id, position and size;
// NoText starts at the id; Icon reads like Text but may stop after the position; Generic has a
// window class and a style between id and position.
enum class Args { Text, NoText, Icon, Generic };

struct ControlKind {
    const char* keyword;
    Args args;
    std::uint16_t atom;
    std::uint32_t style;
};

constexpr ControlKind kControls[] = {
    {"LTEXT", Args::Text, kStatic, 0x0 | kWsGroup},
    {"RTEXT", Args::Text, kStatic, 0x2 | kWsGroup},
    {"CTEXT", Args::Text, kStatic, 0x1 | kWsGroup},
    {"PUSHBUTTON", Args::Text, kButton, 0x0 | kWsTabStop},
    {"DEFPUSHBUTTON", Args::Text, kButton, 0x1 | kWsTabStop},
    {"PUSHBOX", Args::Text, kButton, 0xA | kWsTabStop},
    {"CHECKBOX", Args::Text, kButton, 0x2 | kWsTabStop},
    {"AUTOCHECKBOX", Args::Text, kButton, 0x3 | kWsTabStop},
    {"RADIOBUTTON", Args::Text, kButton, 0x4 | kWsTabStop},
    {"AUTORADIOBUTTON", Args::Text, kButton, 0x9 | kWsTabStop},
    {"STATE3", Args::Text, kButton, 0x5 | kWsTabStop},
    {"AUTO3STATE", Args::Text, kButton, 0x6 | kWsTabStop},
    {"GROUPBOX", Args::Text, kButton, 0x7},
    {"EDITTEXT", Args::NoText, kEdit, 0x0 | kWsBorder | kWsTabStop},
    {"COMBOBOX", Args::NoText, kComboBox, 0x1 | kWsTabStop},
    {"LISTBOX", Args::NoText, kListBox, 0x1 | kWsBorder | kWsVScroll},
    {"SCROLLBAR", Args::NoText, kScrollBar, 0x0},
    {"ICON", Args::Icon, kStatic, 0x3},
    {"CONTROL", Args::Generic, 0, 0},
};

struct ClassName {
    const char* name;
    std::uint16_t atom;
};
constexpr ClassName kClassNames[] = {{"BUTTON", kButton},       {"EDIT", kEdit},           {"STATIC", kStatic},
                                     {"LISTBOX", kListBox},     {"SCROLLBAR", kScrollBar}, {"COMBOBOX", kComboBox}};

struct Option {
    const char* word;
    std::uint16_t bits;
};
constexpr Option kMenuOptions[] = {{"CHECKED", kMfChecked},           {"GRAYED", kMfGrayed},
                                   {"INACTIVE", kMfInactive},         {"MENUBARBREAK", kMfMenuBarBreak},
                                   {"MENUBREAK", kMfMenuBreak},       {"HELP", kMfHelp}};
// ASCII carries no bits: the word is accepted and changes nothing, as a key is a character unless
// VIRTKEY is given.
constexpr Option kAccelOptions[] = {{"VIRTKEY", kFVirtKey}, {"ASCII", 0},       {"NOINVERT", kFNoInvert},
                                    {"ALT", kFAlt},         {"SHIFT", kFShift}, {"CONTROL", kFControl}};
// Memory options of 16-bit Windows that RC sources still carry; they mean
// nothing for a module here.
constexpr const char* kLoadOptions[] = {"DISCARDABLE", "PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED",
                                        "PURE",        "IMPURE",  "SHARED",     "NONSHARED"};

// Only `a` is folded to upper case, so `b` must be upper case already: "Button" matches "BUTTON",
// but a lower-case letter in `b` could not match. Folding covers a to z only.
bool EqualsNoCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    // Binary mode keeps the bytes as they are; text mode on Windows would turn CR LF into LF and
    // spoil images.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

void Parser::ParseFile(const std::string& path)
{
    std::string text;
    // Thrown directly because FailAt would name m_file, which ParseText has not yet set to this
    // path. No token exists to take a line from, hence 0.
    if (!ReadWholeFile(path, text))
        throw CompileError(path, 0, "cannot read the file");
    // "res/app.rc" gives the folder "res" and "app.rc" gives ".". "/app.rc" gives an empty folder,
    // which still works because FromFile puts a '/' between folder and name.
    size_t slash = path.rfind('/');
    ParseText(path, text, slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

void Parser::ParseText(const std::string& file, const std::string& text, const std::string& folder)
{
    m_file = file;
    m_folder = folder;
    // The token list is replaced for each source, so no reference obtained from Peek may be kept
    // across this line. m_defines and m_strings are left alone so that they carry over to the next
    // source.
    m_tokens = Tokenize(file, text);
    m_pos = 0;
    while (Peek().kind != TokenKind::End) {
        if (Peek().kind == TokenKind::Define) {
            Define();
            continue;
        }
        // Kept for Add, which reports a duplicate at the start of the statement, long after the
        // cursor has moved on.
        m_statement = Peek();
        // STRINGTABLE has no name before it, so it must be tested before ResourceName could read
        // the word as one.
        if (AtWord("STRINGTABLE")) {
            StringTable();
            continue;
        }
        ResId name = ResourceName();
        Token type = Next();
        // A numeric type goes straight to FromFile, so `7 2 "a.bmp"` is handled like `7 BITMAP
        // "a.bmp"`. The number must fit 16 bits, and 0 is refused.
        if (type.kind == TokenKind::Number) {
            if (type.number < 1 || type.number > 0xFFFF)
                FailAt(type, "resource type number out of range");
            SkipLoadOptions();
            FromFile(name, ResId::Ordinal(static_cast<std::uint32_t>(type.number)), type.text);
        } else if (type.kind != TokenKind::Identifier) {
            FailAt(type, "a resource type is expected after the resource name");
        } else if (type.text == "DIALOG" || type.text == "DIALOGEX") {
            Dialog(name, type.text == "DIALOGEX");
        } else if (type.text == "MENU") {
            Menu(name);
        } else if (type.text == "ACCELERATORS") {
            Accelerators(name);
        } else if (type.text == "VERSIONINFO") {
            VersionInfo(name);
        } else {
            // ICON and CURSOR mean the group types, not kRtIcon and kRtCursor, which are for the
            // single images. A word not in the table becomes a named type: `1 WAVE "a.wav"` is
            // stored under the type WAVE.
            static const std::map<std::string, std::uint32_t> kFileTypes = {
                {"BITMAP", kRtBitmap}, {"ICON", kRtGroupIcon}, {"CURSOR", kRtGroupCursor}, {"RCDATA", kRtRcData}};
            auto known = kFileTypes.find(type.text);
            SkipLoadOptions();
            FromFile(name, known != kFileTypes.end() ? ResId::Ordinal(known->second) : ResId::Named(type.text),
                     type.text);
        }
    }
}

void Parser::Finish()
{
    // Encoding waits until here because Windows groups strings into blocks by id, and one block
    // can hold strings from several tables or files. Clearing m_strings afterwards keeps a second
    // call from adding the same blocks again.
    for (auto& [block, data] : EncodeStringTable(m_strings))
        Add(ResId::Ordinal(kRtString), ResId::Ordinal(block), std::move(data));
    m_strings.clear();
}

void Parser::Fail(const std::string& message) const { FailAt(Peek(), message); }

void Parser::FailAt(const Token& token, const std::string& message) const
{
    throw CompileError(m_file, token.line, message);
}

// Looking past the end gives the last token again, so callers can look ahead without a bounds
// check. The reference points into m_tokens and stays valid while the cursor moves, which is why
// methods can keep it for later error messages.
const Token& Parser::Peek(size_t ahead) const
{
    static const Token kEnd;
    size_t at = m_pos + ahead;
    if (m_tokens.empty())
        return kEnd;
    return at < m_tokens.size() ? m_tokens[at] : m_tokens.back();
}

Token Parser::Next()
{
    Token token = Peek();
    if (m_pos + 1 < m_tokens.size())
        ++m_pos;
    return token;
}

bool Parser::AtPunct(char c) const
{
    return Peek().kind == TokenKind::Punct && Peek().text[0] == c;
}

bool Parser::AtWord(const char* word) const
{
    return Peek().kind == TokenKind::Identifier && Peek().text == word;
}

void Parser::ExpectPunct(char c)
{
    if (!AtPunct(c))
        Fail(std::string("'") + c + "' expected");
    Next();
}

bool Parser::SkipComma()
{
    if (!AtPunct(','))
        return false;
    Next();
    return true;
}

void Parser::SkipLoadOptions()
{
    for (;;) {
        bool found = false;
        for (const char* word : kLoadOptions)
            found = found || AtWord(word);
        if (!found)
            return;
        Next();
    }
}

void Parser::ExpectBegin()
{
    if (AtWord("BEGIN") || AtPunct('{'))
        Next();
    else
        Fail("BEGIN or '{' expected");
}

bool Parser::AtEnd() const
{
    // The loops over a body run until this method returns true, so a missing END is caught here;
    // otherwise they would stay on the last token, which Next does not leave. The END itself is
    // left for the caller to consume.
    if (Peek().kind == TokenKind::End)
        Fail("END or '}' missing before the end of the file");
    return AtWord("END") || AtPunct('}');
}

std::int64_t Parser::Expression()
{
    // Operators have equal rank and apply from left to right: 1 | 1 + 1 is (1 | 1) + 1 = 2.
    // Parentheses change the order. The first token that is no operator ends the expression and
    // stays unread.
    std::int64_t value = Unary();
    for (;;) {
        if (AtPunct('+')) {
            Next();
            value += Unary();
        } else if (AtPunct('-')) {
            Next();
            value -= Unary();
        } else if (AtPunct('|')) {
            Next();
            // OR works on the low 32 bits and gives a non-negative result: -1 | 0 becomes
            // 4294967295, which a 16-bit Ranged check then refuses.
            value = static_cast<std::int64_t>(static_cast<std::uint32_t>(value) | static_cast<std::uint32_t>(Unary()));
        } else {
            return value;
        }
    }
}

std::int64_t Parser::Unary()
{
    if (AtPunct('-')) {
        Next();
        return -Unary();
    }
    if (AtPunct('~') || AtWord("NOT")) {
        Next();
        return static_cast<std::int64_t>(~static_cast<std::uint32_t>(Unary()));
    }
    return Primary();
}

std::int64_t Parser::Primary()
{
    Token token = Next();
    if (token.kind == TokenKind::Number)
        return token.number;
    if (token.kind == TokenKind::Punct && token.text == "(") {
        std::int64_t value = Expression();
        ExpectPunct(')');
        return value;
    }
    if (token.kind == TokenKind::Identifier) {
        // Symbols from #define are looked up first, so a source can give a predefined name its own
        // value.
        auto it = m_defines.find(token.text);
        if (it != m_defines.end())
            return it->second;
        std::int64_t value = 0;
        if (LookupPredefined(token.text, value))
            return value;
        FailAt(token, "unknown symbol " + token.text);
    }
    FailAt(token, "a number is expected");
}

std::int64_t Parser::Ranged(std::int64_t low, std::int64_t high, const char* what)
{
    // Taken before Expression moves on, so the error points at the first token of the value.
    // Callers narrow the result with a cast and rely on this check: without it, 65537 would
    // silently become 1 in a 16-bit field.
    const Token& at = Peek();
    std::int64_t value = Expression();
    if (value < low || value > high)
        FailAt(at, std::string(what) + " " + std::to_string(value) + " is out of range");
    return value;
}

std::uint32_t Parser::Style(std::uint32_t initial)
{
    // As in RC: terms are OR-ed into the statement's default style, and a
    // term after NOT removes its bits from what has been built so far.
    std::uint32_t style = initial;
    for (;;) {
        // NOT must be caught before Unary takes it as a complement. With 0x50010000 built so far,
        // NOT 0x10000 leaves 0x50000000, whereas Unary would OR in 0xFFFEFFFF. The operand is a
        // single Primary, so removing a combination in one term needs parentheses.
        if (AtWord("NOT")) {
            Next();
            style &= ~static_cast<std::uint32_t>(Primary());
        } else {
            style |= static_cast<std::uint32_t>(Unary());
        }
        if (!AtPunct('|') && !AtPunct('+'))
            return style;
        Next();
    }
}

std::string Parser::Text()
{
    if (Peek().kind != TokenKind::String)
        Fail("a quoted text is expected");
    std::string text;
    // Neighbouring strings join into one: "ab" "cd" gives "abcd". Two separate texts therefore
    // need a comma or another token between them.
    while (Peek().kind == TokenKind::String)
        text += Next().text;
    return text;
}

std::u16string Parser::Utf16(const std::string& text)
{
    std::u16string out;
    if (!Utf8ToUtf16(text, out))
        Fail("text is not valid UTF-8");
    return out;
}

ResId Parser::ResourceName()
{
    const Token& token = Peek();
    if (token.kind == TokenKind::String)
        return ResId::Named(Next().text);
    // An identifier is a name only if it is neither defined nor predefined. With #define IDD_MAIN
    // 101 earlier in the source, `IDD_MAIN DIALOG` makes the resource number 101; without it, the
    // resource is named IDD_MAIN.
    if (token.kind == TokenKind::Identifier && !m_defines.count(token.text)) {
        std::int64_t ignored;
        if (!LookupPredefined(token.text, ignored))
            return ResId::Named(Next().text);
    }
    return ResId::Ordinal(static_cast<std::uint32_t>(Ranged(1, 0xFFFF, "resource number")));
}

NameOrOrdinal Parser::TextOrOrdinal()
{
    NameOrOrdinal field;
    if (Peek().kind == TokenKind::String) {
        field.kind = NameOrOrdinal::Text;
        field.text = Utf16(Text());
    } else {
        field.kind = NameOrOrdinal::Ordinal;
        field.ordinal = static_cast<std::uint16_t>(Ranged(0, 0xFFFF, "ordinal"));
    }
    return field;
}

void Parser::Define()
{
    Next();
    Token name = Next();
    if (name.kind != TokenKind::Identifier)
        FailAt(name, "#define needs a name");
    std::int64_t value = Expression();
    // emplace keeps the first value. Repeating a #define with the same value is accepted, so
    // several files can carry the same symbols.
    auto [it, added] = m_defines.emplace(name.text, value);
    if (!added && it->second != value)
        FailAt(name, name.text + " is already defined with another value");
}

void Parser::StringTable()
{
    Next();
    SkipLoadOptions();
    ExpectBegin();
    while (!AtEnd()) {
        const Token& at = Peek();
        std::uint16_t id = static_cast<std::uint16_t>(Ranged(0, 0xFFFF, "string id"));
        SkipComma();
        std::u16string text = Utf16(Text());
        if (text.size() > 0xFFFF)
            FailAt(at, "string " + std::to_string(id) + " is longer than 65535 characters");
        // m_strings spans all files, so an id used in two different tables or files is refused as
        // well.
        if (!m_strings.emplace(id, std::move(text)).second)
            FailAt(at, "string " + std::to_string(id) + " is defined twice");
    }
    Next();
}

void Parser::Dialog(const ResId& name, bool extended)
{
    DialogTemplate dialog;
    dialog.extended = extended;
    SkipLoadOptions();
    dialog.x = static_cast<std::int16_t>(Ranged(-32768, 32767, "x"));
    ExpectPunct(',');
    dialog.y = static_cast<std::int16_t>(Ranged(-32768, 32767, "y"));
    ExpectPunct(',');
    dialog.cx = static_cast<std::int16_t>(Ranged(-32768, 32767, "width"));
    ExpectPunct(',');
    dialog.cy = static_cast<std::int16_t>(Ranged(-32768, 32767, "height"));
    if (extended && SkipComma())
        dialog.helpId = static_cast<std::uint32_t>(Expression());
    bool styled = false, captioned = false, font = false;
    for (;;) {
        if (AtWord("STYLE")) {
            Next();
            dialog.style = Style(0);
            styled = true;
        } else if (AtWord("EXSTYLE")) {
            Next();
            dialog.exStyle = Style(0);
        } else if (AtWord("CAPTION")) {
            Next();
            dialog.caption = Utf16(Text());
            captioned = true;
        } else if (AtWord("FONT")) {
            Next();
            dialog.pointSize = static_cast<std::uint16_t>(Ranged(0, 0xFFFF, "point size"));
            ExpectPunct(',');
            dialog.face = Utf16(Text());
            if (extended && SkipComma()) {
                dialog.weight = static_cast<std::uint16_t>(Ranged(0, 1000, "weight"));
                ExpectPunct(',');
                dialog.italic = static_cast<std::uint8_t>(Ranged(0, 1, "italic flag"));
                ExpectPunct(',');
                dialog.charset = static_cast<std::uint8_t>(Ranged(0, 255, "character set"));
            }
            font = true;
        } else if (AtWord("MENU")) {
            Next();
            ResId menu = ResourceName();
            // ResourceName leaves either the name empty or the ordinal 0, so both can be copied;
            // kind says which one counts.
            dialog.menu.kind = menu.named ? NameOrOrdinal::Text : NameOrOrdinal::Ordinal;
            dialog.menu.ordinal = static_cast<std::uint16_t>(menu.ordinal);
            dialog.menu.text = Utf16(menu.name);
        } else if (AtWord("CLASS")) {
            Next();
            dialog.windowClass = TextOrOrdinal();
        } else if (AtWord("CHARACTERISTICS") || AtWord("VERSION")) {
            Next();
            Expression();
        } else {
            break;
        }
    }
    // Done after the loop so that the order of STYLE, CAPTION and FONT does not matter. Without
    // STYLE the default is 0x80880000, and a caption makes it 0x80C80000. The caption and font
    // bits are added to an explicit STYLE too.
    if (!styled)
        dialog.style = kWsPopup | kWsBorder | kWsSysMenu;
    if (captioned)
        dialog.style |= kWsCaption;
    if (font)
        dialog.style |= kDsSetFont;
    ExpectBegin();
    while (!AtEnd())
        Control(dialog);
    Next();
    if (dialog.controls.size() > 0xFFFF)
        Fail("too many controls");
    Add(ResId::Ordinal(kRtDialog), name, EncodeDialog(dialog));
}

void Parser::Control(DialogTemplate& dialog)
{
    Token keyword = Next();
    const ControlKind* kind = nullptr;
    for (const ControlKind& k : kControls)
        if (keyword.kind == TokenKind::Identifier && keyword.text == k.keyword)
            kind = &k;
    if (!kind)
        FailAt(keyword, "a control statement is expected");

    DialogItem control;
    control.style = kWsChild | kWsVisible | kind->style;
    control.windowClass.kind = NameOrOrdinal::Ordinal;
    control.windowClass.ordinal = kind->atom;
    if (kind->args != Args::NoText) {
        control.text = TextOrOrdinal();
        ExpectPunct(',');
    }
    // Negative ids wrap: -1, the usual id of a static control, becomes 0xFFFFFFFF in DIALOGEX and
    // 0xFFFF in DIALOG.
    control.id = dialog.extended ? static_cast<std::uint32_t>(Ranged(-0x80000000ll, 0xFFFFFFFFll, "control id"))
                                 : static_cast<std::uint16_t>(Ranged(-32768, 65535, "control id"));
    ExpectPunct(',');
    if (kind->args == Args::Generic) {
        // A copy of the first token, kept to tell a quoted class from a bare word after the cursor
        // has passed it. Quoted text may name any class; a bare word must be in kClassNames. Known
        // names are matched without regard to case and stored as atoms.
        Token cls = Peek();
        std::string name = cls.kind == TokenKind::String ? Text() : Next().text;
        if (cls.kind != TokenKind::String && cls.kind != TokenKind::Identifier)
            FailAt(cls, "a window class is expected");
        control.windowClass.kind = NameOrOrdinal::Text;
        for (const ClassName& known : kClassNames) {
            if (EqualsNoCase(name, known.name)) {
                control.windowClass.kind = NameOrOrdinal::Ordinal;
                control.windowClass.ordinal = known.atom;
            }
        }
        if (control.windowClass.kind == NameOrOrdinal::Text) {
            if (cls.kind != TokenKind::String)
                FailAt(cls, "unknown window class " + name + "; quote the class name");
            control.windowClass.text = Utf16(name);
        }
        ExpectPunct(',');
        // CONTROL starts from the child and visible bits alone. Its style operand is required and
        // may remove them with NOT.
        control.style = Style(kWsChild | kWsVisible);
        ExpectPunct(',');
    }
    control.x = static_cast<std::int16_t>(Ranged(-32768, 32767, "x"));
    ExpectPunct(',');
    control.y = static_cast<std::int16_t>(Ranged(-32768, 32767, "y"));
    // For ICON the size is optional: a comma after y means that width and height follow. Without
    // it, cx and cy keep the values DialogItem starts with.
    bool sized = kind->args != Args::Icon;
    if (kind->args == Args::Icon && AtPunct(',')) {
        Next();
        sized = true;
    } else if (sized) {
        ExpectPunct(',');
    }
    if (sized) {
        control.cx = static_cast<std::int16_t>(Ranged(-32768, 32767, "width"));
        ExpectPunct(',');
        control.cy = static_cast<std::int16_t>(Ranged(-32768, 32767, "height"));
    }
    // After the size come a style, except for CONTROL, which has read it already, then an extended
    // style, then a help id in DIALOGEX. Each can be given only after the one before it: `LTEXT
    // "a", 1, 0, 0, 9, 9, 0, 0x20` adds nothing to the style and sets exStyle to 0x20.
    if (kind->args != Args::Generic && sized && SkipComma())
        control.style = Style(control.style);
    if (SkipComma()) {
        control.exStyle = Style(0);
        if (dialog.extended && SkipComma())
            control.helpId = static_cast<std::uint32_t>(Expression());
    }
    dialog.controls.push_back(std::move(control));
}

void Parser::Menu(const ResId& name)
{
    SkipLoadOptions();
    std::vector<MenuItem> items = MenuItems();
    Add(ResId::Ordinal(kRtMenu), name, EncodeMenu(items));
}

std::vector<MenuItem> Parser::MenuItems()
{
    ExpectBegin();
    const Token& opening = Peek();
    std::vector<MenuItem> items;
    while (!AtEnd()) {
        MenuItem item;
        if (AtWord("MENUITEM")) {
            Next();
            if (AtWord("SEPARATOR")) {
                Next();
                items.push_back(item);
                continue;
            }
            item.text = Utf16(Text());
            ExpectPunct(',');
            item.id = static_cast<std::uint16_t>(Ranged(-32768, 65535, "command id"));
        } else if (AtWord("POPUP")) {
            Next();
            item.popup = true;
            item.text = Utf16(Text());
        } else {
            Fail("MENUITEM or POPUP expected");
        }
        // Commas before options are optional here, so `GRAYED, CHECKED` and `GRAYED CHECKED` both
        // set two flags. The first word that is no option ends the list.
        for (;;) {
            SkipComma();
            const Option* option = nullptr;
            for (const Option& o : kMenuOptions)
                if (AtWord(o.word))
                    option = &o;
            if (!option)
                break;
            Next();
            item.flags |= option->bits;
        }
        // Options stand between a popup's text and its BEGIN, so the children can be read only
        // now. The nested call consumes its own END and refuses an empty popup.
        if (item.popup)
            item.children = MenuItems();
        items.push_back(std::move(item));
    }
    Next();
    if (items.empty())
        FailAt(opening, "a menu or popup needs at least one item");
    return items;
}

void Parser::Accelerators(const ResId& name)
{
    SkipLoadOptions();
    ExpectBegin();
    std::vector<AccelEntry> entries;
    while (!AtEnd()) {
        const Token& at = Peek();
        AccelEntry entry;
        std::string key;
        bool quoted = Peek().kind == TokenKind::String;
        if (quoted) {
            key = Text();
            // Clearing bit 0x20 makes a letter upper case: "^c" gives 'C' and key 3, as does "^C".
            // A digit such as '1' turns into 0x11, falls outside A to Z and is refused.
            char letter = key.size() == 2 ? static_cast<char>(key[1] & ~0x20) : 0;
            if (key.size() == 2 && key[0] == '^' && letter >= 'A' && letter <= 'Z') {
                entry.key = static_cast<std::uint16_t>(letter - 'A' + 1);
            } else if (key.size() == 1) {
                // Going through an unsigned byte avoids sign extension: byte 0xE9 gives 0x00E9,
                // not 0xFFE9.
                entry.key = static_cast<std::uint8_t>(key[0]);
            } else {
                FailAt(at, "an accelerator key is one character or ^ and a letter");
            }
        } else {
            entry.key = static_cast<std::uint16_t>(Ranged(0, 0xFFFF, "key"));
        }
        ExpectPunct(',');
        entry.id = static_cast<std::uint16_t>(Ranged(-32768, 65535, "command id"));
        while (SkipComma()) {
            const Option* option = nullptr;
            for (const Option& o : kAccelOptions)
                if (AtWord(o.word))
                    option = &o;
            if (!option)
                Fail("an accelerator option is expected");
            Next();
            entry.flags |= option->bits;
        }
        // Tested after all options are read, since VIRTKEY may stand anywhere among them. A quoted
        // key has at least one character by now, so key[0] exists.
        if (entry.flags & kFVirtKey) {
            if (quoted && key[0] == '^')
                FailAt(at, "a control character cannot be a virtual key");
            // Virtual keys of letters are their capitals.
            if (quoted && key[0] >= 'a' && key[0] <= 'z')
                entry.key = static_cast<std::uint16_t>(key[0] - 'a' + 'A');
        }
        entries.push_back(entry);
    }
    Next();
    if (entries.empty())
        Fail("an accelerator table needs at least one entry");
    Add(ResId::Ordinal(kRtAccelerator), name, EncodeAccelerators(entries));
}

// FILEVERSION 1, 2, 3, 4: the first two numbers make the high DWORD, the
// last two the low one; missing numbers are 0.
std::uint32_t Parser::VersionHalf(std::uint32_t& low)
{
    // The zeros stand in for numbers left out: `1, 2` returns 0x00010002 with a low half of 0,
    // while `1, 2, 3, 4` gives a low half of 0x00030004.
    std::uint32_t parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        parts[i] = static_cast<std::uint32_t>(Ranged(0, 0xFFFF, "version number"));
        if (!SkipComma())
            break;
    }
    low = parts[2] << 16 | parts[3];
    return parts[0] << 16 | parts[1];
}

void Parser::VersionInfo(const ResId& name)
{
    SkipLoadOptions();
    FixedVersion fixed;
    struct Field {
        const char* word;
        std::uint32_t* value;
    };
    const Field fields[] = {{"FILEFLAGSMASK", &fixed.fileFlagsMask}, {"FILEFLAGS", &fixed.fileFlags},
                            {"FILEOS", &fixed.fileOS},               {"FILETYPE", &fixed.fileType},
                            {"FILESUBTYPE", &fixed.fileSubtype}};
    for (;;) {
        if (AtWord("FILEVERSION")) {
            Next();
            fixed.fileVersionMS = VersionHalf(fixed.fileVersionLS);
            continue;
        }
        if (AtWord("PRODUCTVERSION")) {
            Next();
            fixed.productVersionMS = VersionHalf(fixed.productVersionLS);
            continue;
        }
        const Field* field = nullptr;
        for (const Field& f : fields)
            if (AtWord(f.word))
                field = &f;
        if (!field)
            break;
        Next();
        *field->value = static_cast<std::uint32_t>(Expression());
    }
    const Token opening = Peek();
    std::vector<VersionNode> blocks = VersionBlockBody();
    std::vector<std::uint8_t> data;
    if (!EncodeVersionInfo(fixed, blocks, data))
        FailAt(opening, "the version record is longer than 65535 bytes");
    Add(ResId::Ordinal(kRtVersion), name, std::move(data));
}

// BEGIN, then BLOCK "key" with a body of its own, or VALUE "key", and a
// text or a list of WORDs; END.
std::vector<VersionNode> Parser::VersionBlockBody()
{
    ExpectBegin();
    std::vector<VersionNode> nodes;
    while (!AtEnd()) {
        VersionNode node;
        if (AtWord("BLOCK")) {
            Next();
            node.key = Utf16(Text());
            node.children = VersionBlockBody();
        } else if (AtWord("VALUE")) {
            Next();
            node.key = Utf16(Text());
            // Required because Text joins neighbouring strings: without the comma, key and value
            // would become one text.
            ExpectPunct(',');
            if (Peek().kind == TokenKind::String) {
                node.text = Utf16(Text());
            } else {
                // The list holds at least one number: `VALUE "Translation", 0x409, 1200` gives the
                // words 0x0409 and 0x04B0.
                node.isText = false;
                do
                    node.words.push_back(static_cast<std::uint16_t>(Ranged(0, 0xFFFF, "value")));
                while (SkipComma());
            }
        } else {
            Fail("BLOCK or VALUE expected");
        }
        nodes.push_back(std::move(node));
    }
    Next();
    return nodes;
}

void Parser::FromFile(const ResId& name, const ResId& type, const std::string& keyword)
{
    const Token& at = Peek();
    if (at.kind != TokenKind::String)
        FailAt(at, keyword + " needs a quoted file name");
    std::string relative = Text();
    std::string path = !relative.empty() && relative[0] == '/' ? relative : m_folder + "/" + relative;
    std::string content;
    if (!ReadWholeFile(path, content))
        FailAt(at, "cannot read " + path);
    std::vector<std::uint8_t> bytes(content.begin(), content.end());
    std::string error;
    // Bitmaps, icons and cursors are stored in another layout than in their files, so they are
    // converted first; other types keep the file's bytes unchanged.
    if (!type.named && type.ordinal == kRtBitmap) {
        std::vector<std::uint8_t> packed;
        if (!PackedBitmapFromFile(bytes, packed, error))
            FailAt(at, path + ": " + error);
        bytes = std::move(packed);
    } else if (!type.named && (type.ordinal == kRtGroupIcon || type.ordinal == kRtGroupCursor)) {
        std::vector<std::uint8_t> group;
        // An icon or cursor file can hold several images, which Windows keeps as resources beside
        // the group that lists them; the converter therefore gets the set as well as the output
        // buffer.
        if (!IconGroupFromFile(bytes, type.ordinal == kRtGroupCursor, m_resources, group, error))
            FailAt(at, path + ": " + error);
        bytes = std::move(group);
    }
    Add(type, name, std::move(bytes));
}

void Parser::Add(const ResId& type, const ResId& name, std::vector<std::uint8_t> data)
{
    if (!m_resources.Add(type, name, std::move(data)))
        FailAt(m_statement, "resource " + name.Describe() + " of type " + type.Describe() + " is defined twice");
}

} // namespace rescomp
