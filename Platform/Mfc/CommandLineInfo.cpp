/*
 * Cuts a command line into arguments and turns them into a shell command, run flags and file or
 * printer names. AfxSplitCommandLine leaves a leading '-' or '/' in place, so the sign has to come
 * off before ParseParam gets a flag. Order matters, since flags and names meet in m_nShellCommand:
 * a printer name is taken only once "pt" has been seen. The last argument must come with bLast
 * set, as only then does a plain file name become FileOpen.
 */
#include "Platform/Mfc/CommandLineInfo.h"

#include <string>
#include <strings.h>

namespace {

struct FlagCommand {
    LPCSTR flag;
    int command;
};

// Flags that choose a shell command, compared without case.
constexpr FlagCommand kFlagCommands[] = {
    {"pt", CCommandLineInfo::FilePrintTo},     {"p", CCommandLineInfo::FilePrint},
    {"dde", CCommandLineInfo::FileDDE},        {"Register", CCommandLineInfo::AppRegister},
    {"Regserver", CCommandLineInfo::AppRegister}, {"Unregister", CCommandLineInfo::AppUnregister},
    {"Unregserver", CCommandLineInfo::AppUnregister},
};

// Flags that set how the program runs.
constexpr LPCSTR kEmbeddingFlag = "Embedding";
constexpr LPCSTR kAutomationFlag = "Automation";
// IsKnownFlag searches this list, while ParseParamFlag tests the two names itself, so a new run
// flag has to be added in both places.
constexpr LPCSTR kRunFlags[] = {kEmbeddingFlag, kAutomationFlag};

} // namespace

BOOL CCommandLineInfo::IsKnownFlag(LPCSTR flag)
{
    for (const FlagCommand& entry : kFlagCommands) {
        if (strcasecmp(flag, entry.flag) == 0)
            return TRUE;
    }
    for (LPCSTR known : kRunFlags) {
        if (strcasecmp(flag, known) == 0)
            return TRUE;
    }
    return FALSE;
}

void CCommandLineInfo::ParseParam(LPCSTR pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag)
        ParseParamFlag(pszParam);
    else
        ParseParamNotFlag(pszParam);
    ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(LPCSTR pszParam)
{
    for (const FlagCommand& entry : kFlagCommands) {
        if (strcasecmp(pszParam, entry.flag) == 0) {
            m_nShellCommand = static_cast<decltype(m_nShellCommand)>(entry.command);
            return;
        }
    }
    if (strcasecmp(pszParam, kEmbeddingFlag) == 0) {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    } else if (strcasecmp(pszParam, kAutomationFlag) == 0) {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    }
}

void CCommandLineInfo::ParseParamNotFlag(LPCSTR pszParam)
{
    // Slots fill in order: after "pt", the names a.txt, Laser, drv and LPT1: become file, printer,
    // driver and port. A second name under another command, or a fifth here, is dropped.
    if (m_strFileName.IsEmpty())
        m_strFileName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
        m_strDriverName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
        m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast)
{
    // Only the default command changes, so "p" with a file name stays FilePrint.
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
    if (bLast)
        m_bShowSplash = m_bShowSplash && !m_bRunEmbedded && !m_bRunAutomated;
}

std::vector<CString> AfxSplitCommandLine(LPCSTR lpszCommandLine)
{
    std::vector<CString> args;
    if (!lpszCommandLine)
        return args;
    LPCSTR p = lpszCommandLine;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            size_t backslashes = 0;
            while (*p == '\\') {
                ++backslashes;
                ++p;
            }
            if (*p == '"') {
                // Three backslashes and a quote give 3 / 2 = 1 backslash and, 3 being odd, a
                // literal quote.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    arg += '"';
                } else if (quoted && p[1] == '"') {
                    // A doubled quote inside a group stands for one quote.
                    arg += '"';
                    // Steps over the first quote of the pair; the shared step below takes the
                    // second, and the group stays open.
                    ++p;
                } else {
                    quoted = !quoted;
                }
                ++p;
            } else {
                arg.append(backslashes, '\\');
                if (*p && (quoted || (*p != ' ' && *p != '\t')))
                    arg += *p++;
            }
        }
        // Added even when empty, so a bare pair of quotes yields an empty argument.
        args.emplace_back(arg.c_str());
    }
    return args;
}
