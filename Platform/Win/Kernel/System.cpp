/*
 * Answers Win32 system calls from POSIX and the C library: last error, environment, user, host and
 * process details, and locale-dependent text. Failure codes go to a thread-local value, so a
 * caller reads the code on the thread that made the call. Text is built in a std::string first and
 * then copied into the caller's buffer by helpers whose return values follow differing Win32
 * conventions. Dates and times take one of two routes: a Windows picture is expanded by hand with
 * English names, otherwise strftime runs under a locale kept in a shared, locked cache.
 */
#include "Platform/Win/Kernel/System.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <iterator>
#include <map>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Win/Kernel/KernelObject.h"
#include "Platform/Win/Kernel/RuntimeFolder.h"
#include "Platform/Win/Kernel/HomeFolder.h"

namespace {

// Each thread has its own code, starting at ERROR_SUCCESS. Many calls here leave it alone on
// success, so it has meaning only after a call has reported failure.
thread_local DWORD t_lastError = ERROR_SUCCESS;
// Held while a variable is read and copied as well as while it is changed, because setenv or
// unsetenv may invalidate the pointer getenv returned.
std::mutex g_envLock;
// Null means that no sink is installed. Atomic, so a sink can be set while other threads are
// writing debug text.
std::atomic<win::DebugSink> g_debugSink{nullptr};

// Copies `text` with its terminator into a Win32-style character buffer:
// returns the length without terminator, or the size needed with the
// terminator when the buffer is too small.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    // The terminator needs room too: "abc" with size 3 returns 4 and writes nothing, while size 4
    // copies four bytes and returns 3.
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Copies into a locale-call buffer: returns characters written including
// the terminator, the size needed when `size` is 0, and 0 when too small.
int CopyLocaleText(const std::string& text, LPSTR out, int size)
{
    int needed = static_cast<int>(text.size()) + 1;
    // The size query is answered before the pointer is looked at, so a null buffer with size 0 is
    // valid and sets no error.
    if (size == 0)
        return needed;
    if (!out || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return needed;
}

// The user's locale for one category (`variable` names its environment
// variable), as the environment names it. Making a locale reads and maps
// its files, and the progress line asks for the decimal separator on every
// picture a production writes: each locale made is kept, for as long as
// the process runs, under the name the environment gives it (LC_ALL, the
// category's variable, LANG, the first that is set), so that a changed
// environment is still honoured. Never freed by the caller: the cache frees
// them when the process ends.
class LocaleCache {
public:
    LocaleCache() = default;
    // The cache owns its locale_t values and frees them in the destructor; a copy would free them
    // twice.
    LocaleCache(const LocaleCache&) = delete;
    LocaleCache& operator=(const LocaleCache&) = delete;
    ~LocaleCache()
    {
        for (auto& [key, loc] : made)
            if (loc)
                freelocale(loc);
    }

    // Guards the map. A locale handed out stays usable after the lock is released, because entries
    // are not replaced or removed before the destructor runs.
    std::mutex lock;
    // Keyed by category mask and name, so LC_TIME and LC_NUMERIC get separate locales even when
    // both have the same name.
    std::map<std::pair<int, std::string>, locale_t> made;
};

// The name found here is only the cache key; newlocale is given "" and reads the environment
// itself. The search order must therefore match its own, or a locale would be stored under the
// wrong name.
locale_t UserLocale(int mask, const char* variable)
{
    std::string name;
    for (const char* source : {"LC_ALL", variable, "LANG"}) {
        const char* value = std::getenv(source);
        // A variable set to an empty string counts as unset, and the search moves on to the next
        // one.
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    static LocaleCache cache;
    std::lock_guard<std::mutex> hold(cache.lock);
    locale_t& loc = cache.made[{mask, name}];
    if (!loc)
        loc = newlocale(mask, "", static_cast<locale_t>(0));
    // An environment naming a locale that is not installed falls back to "C", and that result is
    // cached under the same key. If this fails too, the entry stays null and the next call tries
    // again.
    if (!loc)
        loc = newlocale(mask, "C", static_cast<locale_t>(0));
    return loc;
}

std::string StrftimeLocal(const char* format, const SYSTEMTIME& st)
{
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0, so 2024 and month 3 become 124 and 2.
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    tm.tm_wday = st.wDayOfWeek;
    // A negative value tells the C library that it is not known whether summer time applies.
    tm.tm_isdst = -1;
    locale_t loc = UserLocale(LC_TIME_MASK, "LC_TIME");
    char out[256];
    // Without a locale the process-wide one is used. strftime returns 0 when the result does not
    // fit in 256 bytes, so such a format yields an empty string.
    size_t n = loc ? strftime_l(out, sizeof out, format, &tm, loc) : std::strftime(out, sizeof out, format, &tm);
    return std::string(out, n);
}

// The user's strftime format for dates or times.
std::string UserFormat(nl_item item)
{
    // The langinfo text belongs to the C library; returning a std::string gives the caller its own
    // copy.
    locale_t loc = UserLocale(LC_TIME_MASK, "LC_TIME");
    return loc ? nl_langinfo_l(item, loc) : nl_langinfo(item);
}

// Drops the seconds from a strftime time format.
std::string WithoutSeconds(std::string format)
{
    auto replace = [&](const std::string& from, const std::string& to) {
        // The search resumes after the inserted text, so a replacement is not scanned again.
        for (size_t at = format.find(from); at != std::string::npos; at = format.find(from, at + to.size()))
            format.replace(at, from.size(), to);
    };
    // Order matters. The composite forms are spelled out first, then the seconds go together with
    // their separator, and a bare %S comes last; removing %S first would turn "%H:%M:%S" into
    // "%H:%M:" instead of "%H:%M".
    replace("%T", "%H:%M");
    replace("%r", "%I:%M %p");
    replace(":%S", "");
    replace(".%S", "");
    replace("%S", "");
    return format;
}

// Expands a Windows picture format ("dd/MM/yyyy", "hh:mm tt") for `st`.
std::string ExpandPicture(const char* picture, const SYSTEMTIME& st)
{
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    std::string out;
    char number[16];
    for (const char* p = picture; *p;) {
        char c = *p;
        // Quoted text is copied literally, without the quotes. A missing closing quote makes the
        // rest of the picture literal.
        if (c == '\'') {
            ++p;
            while (*p && *p != '\'')
                out += *p++;
            if (*p)
                ++p;
            continue;
        }
        // The length of a run of the same letter selects the form: for 5 March, "d" gives 5, "dd"
        // 05, and "MMM" Mar. The terminator ends the count, since it differs from c.
        int run = 1;
        while (p[run] == c)
            ++run;
        p += run;
        switch (c) {
        case 'd':
            if (run <= 2) {
                std::snprintf(number, sizeof number, run == 1 ? "%u" : "%02u", st.wDay);
                out += number;
            } else {
                // The remainder keeps the index inside the table even when the caller's day of
                // week is out of range.
                std::string day = kDays[st.wDayOfWeek % 7];
                out += run == 3 ? day.substr(0, 3) : day;
            }
            break;
        case 'M':
            if (run <= 2) {
                std::snprintf(number, sizeof number, run == 1 ? "%u" : "%02u", st.wMonth);
                out += number;
            } else {
                // Adding 11 modulo 12 maps month 1 to index 0 and 12 to 11, and avoids a negative
                // index for month 0.
                std::string month = kMonths[(st.wMonth + 11) % 12];
                out += run == 3 ? month.substr(0, 3) : month;
            }
            break;
        case 'y':
            // One or two letters give the year within its century, so 2024 becomes 24; longer runs
            // give at least four digits.
            std::snprintf(number, sizeof number, run <= 2 ? "%02u" : "%04u", run <= 2 ? st.wYear % 100u : st.wYear);
            out += number;
            break;
        case 'h':
            // Converts to the 12-hour clock: hour 0 gives 11 % 12 + 1 = 12, hour 12 gives 23 % 12
            // + 1 = 12, and hour 13 gives 24 % 12 + 1 = 1.
            std::snprintf(number, sizeof number, run == 1 ? "%u" : "%02u", (st.wHour + 11) % 12 + 1);
            out += number;
            break;
        case 'H':
            std::snprintf(number, sizeof number, run == 1 ? "%u" : "%02u", st.wHour);
            out += number;
            break;
        case 'm':
            std::snprintf(number, sizeof number, run == 1 ? "%u" : "%02u", st.wMinute);
            out += number;
            break;
        case 's':
            std::snprintf(number, sizeof number, run == 1 ? "%u" : "%02u", st.wSecond);
            out += number;
            break;
        case 't':
            out += st.wHour < 12 ? (run == 1 ? "A" : "AM") : (run == 1 ? "P" : "PM");
            break;
        default:
            // Separators and unknown letters are copied as often as they occur.
            out.append(static_cast<size_t>(run), c);
        }
    }
    return out;
}

// Stands in for a null date or time argument. Fields not assigned here stay zero.
SYSTEMTIME NowLocal()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    return st;
}

} // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

BOOL CloseHandle(HANDLE handle)
{
    // The pseudo handles of the current process and thread need no closing.
    if (handle == GetCurrentProcess() || handle == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)))
        return TRUE;
    if (!win::detail::RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    // The sink is loaded once into a local, so clearing it on another thread cannot turn the
    // tested pointer into null before the call. Without a sink, text reaches stderr only when
    // KESTRELON_DEBUG is set, even to an empty value.
    if (win::DebugSink sink = g_debugSink.load())
        sink(text);
    else if (std::getenv("KESTRELON_DEBUG"))
        std::fputs(text, stderr);
}

namespace win {
void SetDebugSink(DebugSink sink) { g_debugSink.store(sink); }

std::string RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        std::string folder = runtime;
        // Trailing slashes are cut so that callers can append "/name"; the size test keeps a lone
        // "/" from becoming empty.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    std::string folder = "/tmp/kestrelon-" + std::to_string(geteuid());
    // The result is ignored because the folder usually exists from an earlier call; the check
    // below decides whether it can be used.
    mkdir(folder.c_str(), 0700);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path fails the directory test even
    // if it points to a folder of this user.
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid())
        return folder;
    // Someone else holds the name: a folder of this process's own keeps the
    // locks private, at the price of not seeing other instances.
    std::string own = folder + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so own holds the real name once it succeeds.
    return mkdtemp(own.data()) ? own : folder;
}
} // namespace win

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    std::lock_guard<std::mutex> guard(g_envLock);
    const char* value = name ? std::getenv(name) : nullptr;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // A variable that is set but empty also returns 0 when the buffer has room, but leaves the
    // last error untouched.
    return CopyOut(value, buffer, size);
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value)
{
    // An equals sign separates name from value in the environment, so a name cannot contain one.
    if (!name || !*name || std::strchr(name, '=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(g_envLock);
    // A null value removes the variable, whereas an empty string keeps it with an empty value.
    int result = value ? setenv(name, value, 1) : unsetenv(name);
    return result == 0 ? TRUE : FALSE;
}

DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR dest, DWORD size)
{
    std::string out;
    {
        std::lock_guard<std::mutex> guard(g_envLock);
        for (const char* p = source ? source : ""; *p;) {
            const char* end = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
            // The name must be non-empty, so "%%" is kept as it stands.
            if (end && end > p + 1) {
                std::string name(p + 1, end);
                if (const char* value = std::getenv(name.c_str())) {
                    out += value;
                    p = end + 1;
                    continue;
                }
            }
            // An unknown name is copied one character at a time, so its closing percent sign may
            // open the next reference: with NOPE unset and HOME=/h, "%NOPE%HOME%" becomes
            // "%NOPE/h".
            out += *p++;
        }
    }
    // The count includes the terminator, whether or not it fitted.
    if (dest && size > out.size())
        std::memcpy(dest, out.c_str(), out.size() + 1);
    return static_cast<DWORD>(out.size() + 1);
}

namespace {
// When set, replaces the account database lookup in HomeFolder; HOME still takes precedence.
std::atomic<win::AccountHomeLookup> g_accountHomeLookup{nullptr};
} // namespace

void win::SetAccountHomeLookupForTesting(AccountHomeLookup lookup) { g_accountHomeLookup.store(lookup); }

// Tries HOME, then the installed lookup, then the account entry of the effective user. An empty
// result means that no home is known, and callers must handle it.
std::string win::HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (AccountHomeLookup lookup = g_accountHomeLookup.load())
        return lookup();
    passwd entry{};
    passwd* found = nullptr;
    char scratch[4096];
    // getpwuid_r also returns 0 when the user has no entry, hence the test of found. The strings
    // it finds lie in scratch, so the path has to be copied out before returning.
    if (getpwuid_r(geteuid(), &entry, scratch, sizeof scratch, &found) == 0 && found && found->pw_dir
        && *found->pw_dir != '\0')
        return found->pw_dir;
    return std::string();
}

std::string win::HomeOrPrivateFolder()
{
    std::string home = HomeFolder();
    return home.empty() ? RuntimeFolder() : home;
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    passwd entry{};
    passwd* found = nullptr;
    char scratch[4096];
    if (getpwuid_r(geteuid(), &entry, scratch, sizeof scratch, &found) == 0 && found)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    else
        name = "user";
    // The count includes the terminator on success as well as on failure: "user" reports 5 either
    // way.
    DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return TRUE;
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char host[256] = {};
    // The last byte is withheld from gethostname, so the zero-filled array stays terminated even
    // if a long name is cut.
    if (gethostname(host, sizeof host - 1) != 0)
        std::strcpy(host, "localhost");
    DWORD length = static_cast<DWORD>(std::strlen(host));
    // Unlike GetUserNameA, success reports the length without the terminator: "host" gives 4 when
    // copied, but 5 as the size needed.
    if (!buffer || *size <= length) {
        *size = length + 1;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, host, length + 1);
    *size = length;
    return TRUE;
}

LPSTR GetCommandLineA()
{
    // Built once, on the first call. Every caller gets a pointer to the same buffer, so a change
    // made through it is seen by the others.
    static std::string line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string joined;
        size_t start = 0;
        while (start < all.size()) {
            // The kernel separates arguments with zero bytes. The arguments app and "a b" are
            // joined as app "a b", with quotes added only around an argument containing a space.
            size_t end = all.find('\0', start);
            if (end == std::string::npos)
                end = all.size();
            std::string arg = all.substr(start, end - start);
            if (!joined.empty())
                joined += ' ';
            joined += arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
            start = end + 1;
        }
        return joined;
    }();
    return line.data();
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

namespace {

// Another process of the machine; the handle only says that it was there.
class ProcessObject : public win::detail::KernelObject {};

} // namespace

HANDLE OpenProcess(DWORD, BOOL, DWORD processId)
{
    // A process of another user answers EPERM: it exists all the same.
    const auto id = static_cast<pid_t>(processId);
    // Signal 0 only tests whether the process exists. Zero and negative ids must be rejected
    // first, because kill takes them to mean process groups; the cast back catches an id that
    // pid_t cannot hold.
    if (id <= 0 || static_cast<DWORD>(id) != processId || (kill(id, 0) != 0 && errno != EPERM)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE handle = win::detail::InsertHandle(std::make_shared<ProcessObject>());
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    // The caller must fill in the size beforehand. A larger structure is accepted, but only the
    // basic fields are written.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

// These three are constants and do not follow the environment, unlike the locale used for
// formatting below.
LCID GetUserDefaultLCID() { return 0x0409; }
LANGID GetUserDefaultLangID() { return 0x0409; }
LANGID GetSystemDefaultLangID() { return 0x0409; }

int GetLocaleInfoA(LCID, DWORD type, LPSTR data, int size)
{
    std::string text;
    switch (type & 0xFFFF) {
    case LOCALE_SDECIMAL:
    case LOCALE_STHOUSAND: {
        locale_t loc = UserLocale(LC_NUMERIC_MASK, "LC_NUMERIC");
        const char* value = nl_langinfo_l(type == LOCALE_SDECIMAL ? RADIXCHAR : THOUSEP, loc);
        text.assign(value, std::strlen(value));
        // A decimal separator is required, so an empty one becomes a point. An empty thousands
        // separator is a valid answer and returns 1, for the terminator alone.
        if (type == LOCALE_SDECIMAL && text.empty())
            text = ".";
        break;
    }
    case LOCALE_IDEFAULTANSICODEPAGE:
        text = "65001";
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyLocaleText(text, data, size);
}

// The locale id is ignored; the environment decides. A picture takes precedence over the flags,
// and a null date means now. The long form has a fixed layout, but its day and month names come
// from the user's locale.
int GetDateFormatA(LCID, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR out, int size)
{
    SYSTEMTIME st = date ? *date : NowLocal();
    std::string text;
    if (format)
        text = ExpandPicture(format, st);
    else
        text = StrftimeLocal((flags & DATE_LONGDATE) ? "%A, %e %B %Y" : UserFormat(D_FMT).c_str(), st);
    return CopyLocaleText(text, out, size);
}

int GetTimeFormatA(LCID, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR out, int size)
{
    SYSTEMTIME st = time ? *time : NowLocal();
    std::string text;
    if (format) {
        text = ExpandPicture(format, st);
    } else {
        std::string strf = UserFormat(T_FMT);
        // Some locales define no time format, so a 24-hour one is supplied.
        if (strf.empty())
            strf = "%H:%M:%S";
        if (flags & TIME_FORCE24HOURFORMAT)
            strf = "%H:%M:%S";
        // Runs after the 24-hour choice so that the two combine: "%H:%M:%S" is chosen first and
        // then cut to "%H:%M".
        if (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS))
            strf = WithoutSeconds(strf);
        text = StrftimeLocal(strf.c_str(), st);
    }
    return CopyLocaleText(text, out, size);
}
