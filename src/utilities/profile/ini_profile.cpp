#include "utilities/profile/ini_profile.h"

#include "platform/console_output.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "utilities/errors/errors.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <vector>

namespace {

// Statuses of the profile.
constexpr int kCannotOpen = 1;
constexpr int kNoSection = 2;
constexpr int kNoKey = 3;
constexpr int kBadLine = 4;
constexpr int kCannotWrite = 5;

// A delivered value is shorter than this.
constexpr size_t kMaxValueLength = 1024;
// At most this much output of one command is read; a longer value would be
// refused anyway.
constexpr size_t kMaxCommandOutput = 2048;

// The file as read: its lines as they stand (a "\r" before the line feed
// included) and whether the last one ended with a line feed.
struct ProfileText {
    std::vector<std::string> raw;
    bool lastEndsLine = true;
};

bool loadProfile(const KVATUString& fileName, ProfileText& text)
{
    if (fileName.empty())
        return false;
    std::ifstream in(fileName.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;
    std::string line;
    while (std::getline(in, line)) {
        text.lastEndsLine = !in.eof();
        text.raw.push_back(line);
    }
    if (in.bad())
        return false;
    return true;
}

// A line as the reader sees it: the "\r" of a file edited on Windows dropped.
std::string readable(const std::string& raw)
{
    std::string line = raw;
    OMBXDropTrailingCarriageReturn(line);
    return line;
}

// The line from its first character other than blanks and tabs.
std::string skipLeading(const std::string& line)
{
    std::string::size_type start = line.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : line.substr(start);
}

std::string trimBlanks(const std::string& text)
{
    std::string::size_type start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::string();
    std::string::size_type end = text.find_last_not_of(' ');
    return text.substr(start, end - start + 1);
}

bool isCommentStart(char c) { return c == '#' || c == '!' || c == ';'; }

bool isKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// Whether the line (leading white space skipped) is the header of section.
bool isHeaderOf(const std::string& line, const char* section)
{
    std::string header = std::string("[") + section + "]";
    return line.size() >= header.size() && OMBXCompareIgnoreCaseN(line.c_str(), header.c_str(), header.size()) == 0;
}

// Index of the section's header line; npos when there is none.
size_t findSection(const ProfileText& text, const char* section)
{
    for (size_t i = 0; i < text.raw.size(); ++i) {
        if (isHeaderOf(skipLeading(readable(text.raw[i])), section))
            return i;
    }
    return std::string::npos;
}

// The key of an entry line: the text before the first "=", blanks removed at
// both ends. False when the line has no "=".
bool entryKey(const std::string& line, std::string& key)
{
    std::string::size_type equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = trimBlanks(line.substr(0, equals));
    return true;
}

bool sameKey(const std::string& a, const char* b) { return OMBXCompareIgnoreCase(a.c_str(), b) == 0; }

// Index of the line of the section (after header) that holds key; npos when
// the section ends first.
size_t findEntry(const ProfileText& text, size_t header, const char* key)
{
    for (size_t i = header + 1; i < text.raw.size(); ++i) {
        std::string line = skipLeading(readable(text.raw[i]));
        if (!line.empty() && line[0] == '[')
            break;
        std::string found;
        if (entryKey(line, found) && sameKey(found, key))
            return i;
    }
    return std::string::npos;
}

// Loads the profile and finds the section's header line. On failure answers
// npos with failure set to the status (cannot open, no such section).
size_t loadSection(const KVATUString& fileName, const char* section, ProfileText& text, int& failure)
{
    failure = 0;
    if (!loadProfile(fileName, text)) {
        failure = kCannotOpen;
        return std::string::npos;
    }
    size_t header = section == nullptr ? std::string::npos : findSection(text, section);
    if (header == std::string::npos)
        failure = kNoSection;
    return header;
}

// Loads the profile, finds the section and hands visit every line after its
// header, as the reader sees it (leading white space skipped), until visit
// answers false or the file ends. Answers 0, or the status of the failure
// (cannot open, no such section) without calling visit.
template <class Visit>
int walkSection(const KVATUString& fileName, const char* section, Visit visit)
{
    ProfileText text;
    int failure = 0;
    size_t header = loadSection(fileName, section, text, failure);
    if (failure != 0)
        return failure;
    for (size_t i = header + 1; i < text.raw.size(); ++i) {
        if (!visit(skipLeading(readable(text.raw[i]))))
            break;
    }
    return 0;
}

// Length of the key at the start of line: the longest run of key characters.
size_t keyLength(const std::string& line)
{
    size_t length = 0;
    while (length < line.size() && isKeyChar(line[length]))
        ++length;
    return length;
}

// One pass of the value expansion. Text between two unescaped delimiters is
// handed to replace, whose answer takes its place together with the
// delimiters. A backslash escapes the next character; with escapesOn it is
// dropped, otherwise it stays for the next pass. A name left open at the end
// is put back as it stood.
std::string expansionPass(const std::string& text, char delimiter, bool escapesOn,
                          const std::function<std::string(const std::string&)>& replace)
{
    std::string result;
    std::string name;
    bool inName = false;
    bool escaped = false;
    for (char c : text) {
        std::string& target = inName ? name : result;
        if (escaped) {
            escaped = false;
            target += c;
        } else if (c == '\\') {
            escaped = true;
            if (!escapesOn)
                target += c;
        } else if (c == delimiter) {
            if (inName)
                result += replace(name);
            else
                name.clear();
            inName = !inName;
        } else {
            target += c;
        }
    }
    if (inName) {
        result += delimiter;
        result += name;
    }
    return result;
}

// Makes text pass the command pass unchanged: its backslashes and
// backquotes are escaped, so nothing taken from the environment ever runs.
std::string escapeForCommandPass(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '`')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string environmentValue(const std::string& name)
{
    std::string value;
    if (!OMBXGetEnvironment(name.c_str(), value)) {
        OMBXOutputStream(OMBX_STANDARD_ERROR)
            << "Warning: inifile environment var not defined `" << name << "`" << std::endl;
        return std::string();
    }
    return escapeForCommandPass(value);
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    if (!OMBXRunCommand(command, output, kMaxCommandOutput)) {
        OMBXOutputStream(OMBX_STANDARD_ERROR)
            << "Error: inifile expression evaluation failed `" << command << "`" << std::endl;
        return std::string();
    }
    return output;
}

// Expands a value: environment variables first, then commands. With
// runCommands false the commands are kept as they stand, in their backquotes.
std::string expand(const std::string& text, bool runCommands)
{
    std::string withEnvironment = expansionPass(text, '%', false, environmentValue);
    if (runCommands)
        return expansionPass(withEnvironment, '`', true, commandOutput);
    return expansionPass(withEnvironment, '`', true, [](const std::string& command) { return "`" + command + "`"; });
}

// The decimal reading of the start of text, as "%d" reads it: optional
// white space and sign, then digits. False when there are no digits.
bool leadingNumber(const std::string& text, long long& out)
{
    const char* start = text.c_str();
    char* end = nullptr;
    long long value = std::strtoll(start, &end, 10);
    if (end == start)
        return false;
    out = value;
    return true;
}

int asInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool hasLineBreak(const char* text) { return text != nullptr && std::strpbrk(text, "\r\n") != nullptr; }

// The error of a getter that must deliver a value and cannot.
KVATUException lookupFailure(int status, const char* section, const char* key, const KVATUString& file)
{
    return KVATUException(status, KVATUErr::INFORMATION,
                          KVATUErrStr("Failed to get \"") + (key ? key : "") + "\" from section \"" +
                              (section ? section : "") + "\" of file \"" + file.c_str() + "\"");
}

void appendLine(std::string& out, const std::string& raw, bool endsLine)
{
    out += raw;
    if (endsLine)
        out += '\n';
}

}  // namespace

SDKIniFile::SDKIniFile() : m_status(0) {}

SDKIniFile::SDKIniFile(const char* path) : m_status(0)
{
    KVATUString reason;
    if (!findFile(path, reason))
        throw KVATUException(m_status, KVATUErr::INFORMATION, KVATUErrStr(reason.c_str()));
}

SDKIniFile::~SDKIniFile() = default;

bool SDKIniFile::findFile(const char* path, KVATUString& reason)
{
    if (path == nullptr || *path == '\0') {
        m_status = kCannotOpen;
        reason = "Cannot open ini file";
        return false;
    }
    std::string current;
    std::string candidate = path;
    if (OMBXCurrentDirectory(current))
        candidate = current + "/" + path;
    auto opens = [](const std::string& name) {
        std::ifstream in(name.c_str());
        return in.is_open() && !OMBXIsDirectory(name);
    };
    if (opens(candidate)) {
        m_fileName = candidate;
        return true;
    }
    if (opens(path)) {
        m_fileName = path;
        return true;
    }
    m_status = kCannotOpen;
    reason = KVATUString("Cannot open ini file \"") + candidate + "\"";
    return false;
}

bool SDKIniFile::SetFile(const char* path)
{
    KVATUString reason;
    return findFile(path, reason);
}

const char* SDKIniFile::GetName() const { return m_fileName.c_str(); }

int SDKIniFile::GetStatus() const { return m_status; }

bool SDKIniFile::lookUp(const char* section, const char* key, std::string& value)
{
    if (key == nullptr) {
        m_status = kNoKey;
        return false;
    }
    int status = kNoKey;  // what a section that ends without the key leaves
    bool read = false;
    int failure = walkSection(m_fileName, section, [&](const std::string& line) {
        if (!line.empty() && line[0] == '[')
            return false;
        std::string found;
        if (!entryKey(line, found)) {
            if (line.empty() || isCommentStart(line[0]))
                return true;
            status = kBadLine;
            return false;
        }
        if (!sameKey(found, key))
            return true;
        status = 0;
        std::string raw = skipLeading(line.substr(line.find('=') + 1));
        if (raw.empty())
            return false;  // an empty value counts as missing
        std::string expanded = expand(raw, true);
        if (expanded.size() >= kMaxValueLength) {
            status = kBadLine;
            return false;
        }
        value = expanded;
        read = true;
        return false;
    });
    if (failure != 0)
        status = failure;
    if (status != 0)
        m_status = status;
    return read;
}

void SDKIniFile::GetProfString(const char* section, const char* key, const char* defaultValue, char* buffer, int length)
{
    std::string value;
    if (lookUp(section, key, value)) {
        std::string::size_type end = value.find_last_not_of(' ');
        value.erase(end == std::string::npos ? 0 : end + 1);
    } else if (defaultValue != nullptr) {
        value = defaultValue;
    } else {
        throw lookupFailure(m_status, section, key, m_fileName);
    }
    if (buffer == nullptr || length <= 0)
        return;
    size_t copied = value.size() < size_t(length) ? value.size() : size_t(length) - 1;
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
}

void SDKIniFile::GetProfInt(const char* section, const char* key, int defaultValue, int& out)
{
    out = defaultValue;
    std::string value;
    bool read = lookUp(section, key, value);
    if ((read && std::isalpha(static_cast<unsigned char>(value[0]))) || (!read && defaultValue == 0))
        throw lookupFailure(m_status, section, key, m_fileName);
    long long number = 0;
    if (read && leadingNumber(value, number))
        out = asInt(number);
}

bool SDKIniFile::GetProfInt(int& out, const KVATUString& section, const KVATUString& key, int defaultValue)
{
    out = defaultValue;
    std::string value;
    if (!lookUp(section.c_str(), key.c_str(), value))
        return false;
    long long number = 0;
    if (leadingNumber(value, number))
        out = asInt(number);
    return true;
}

bool SDKIniFile::GetProfInt(unsigned int& out, const KVATUString& section, const KVATUString& key,
                            unsigned int defaultValue)
{
    out = defaultValue;
    std::string value;
    if (!lookUp(section.c_str(), key.c_str(), value))
        return false;
    long long number = 0;
    if (leadingNumber(value, number))
        out = static_cast<unsigned int>(number);  // "%u" reads a negative number modulo 2^32
    return true;
}

bool SDKIniFile::getProfInt(int& out, const std::string& section, const std::string& key, int defaultValue)
{
    return GetProfInt(out, KVATUString(section), KVATUString(key), defaultValue);
}

bool SDKIniFile::getProfInt(unsigned int& out, const std::string& section, const std::string& key,
                            unsigned int defaultValue)
{
    return GetProfInt(out, KVATUString(section), KVATUString(key), defaultValue);
}

bool SDKIniFile::GetProfString(KVATUString& out, const KVATUString& section, const KVATUString& key,
                               const KVATUString& defaultValue)
{
    out = defaultValue;
    std::string value;
    if (!lookUp(section.c_str(), key.c_str(), value))
        return false;
    out = KVATUString(value);
    return true;
}

bool SDKIniFile::getProfString(std::string& out, const std::string& section, const std::string& key,
                               const std::string& defaultValue)
{
    out = defaultValue;
    std::string value;
    if (!lookUp(section.c_str(), key.c_str(), value))
        return false;
    out = value;
    return true;
}

bool SDKIniFile::GetProfBoolean(bool& out, const KVATUString& section, const KVATUString& key, const bool& defaultValue)
{
    bool fallback = defaultValue;
    out = fallback;
    KVATUString value;
    if (!GetProfString(value, section, key, KVATUString(fallback ? "true" : "false")))
        return false;
    static const char* const yes[] = {"true", "yes", "y", "on"};
    static const char* const no[] = {"false", "no", "n", "off"};
    for (const char* word : yes) {
        if (OMBXCompareIgnoreCase(value.c_str(), word) == 0) {
            out = true;
            return true;
        }
    }
    for (const char* word : no) {
        if (OMBXCompareIgnoreCase(value.c_str(), word) == 0) {
            out = false;
            return true;
        }
    }
    return false;
}

bool SDKIniFile::GetProfDir(KVATUString& out, const KVATUString& section, const KVATUString& key,
                            const KVATUString& defaultValue)
{
    return GetProfString(out, section, key, defaultValue) && OMBXIsDirectory(out.std());
}

bool SDKIniFile::GetProfPort(KVATUString& out, const KVATUString& section, const KVATUString& key)
{
    int port = 0;
    if (!GetProfInt(port, section, key, 0) || !PortIsValid(port))
        return false;
    out = KVATUString::asString(port, "%d");
    return true;
}

bool SDKIniFile::GetProfPort(int& out, const KVATUString& section, const KVATUString& key)
{
    KVATUString text;
    bool valid = GetProfPort(text, section, key);
    out = valid ? std::atoi(text.c_str()) : 0;
    return valid;
}

bool SDKIniFile::GetProfIntRange(int& out, const KVATUString& section, const KVATUString& key, int defaultValue,
                                 int minimum, int maximum)
{
    int value = defaultValue;
    if (GetProfInt(value, section, key, defaultValue) && value >= minimum && value <= maximum) {
        out = value;
        return true;
    }
    out = defaultValue;
    return false;
}

bool SDKIniFile::GetProfUserAndPassword(KVATUString& user, KVATUString& password, const KVATUString& section,
                                        const KVATUString& key, const KVATUString& defaultUser,
                                        const KVATUString& defaultPassword)
{
    KVATUString value;
    unsigned int backslash = KVATUString::NPOS;
    if (GetProfString(value, section, key, KVATUString()) && !value.empty() &&
        (backslash = value.first('\\')) != KVATUString::NPOS) {
        KVATUString secret = value.subString(backslash + 1, value.length());
        user = value.subString(0u, backslash);
        password = secret.empty() ? defaultPassword : secret;
        return true;
    }
    user = defaultUser;
    password = defaultPassword;
    return false;
}

bool SDKIniFile::GetProfHostAndPort(KVATUString& host, int& port, const KVATUString& section, const KVATUString& key)
{
    KVATUString value;
    unsigned int colon = KVATUString::NPOS;
    if (GetProfString(value, section, key, KVATUString()) && !value.empty() &&
        (colon = value.first(':')) != KVATUString::NPOS) {
        int number = std::atoi(value.c_str() + colon + 1);
        if (PortIsValid(number)) {
            host = value.subString(0u, colon);
            port = number;
            return true;
        }
    }
    host = KVATUString();
    port = -1;
    return false;
}

bool SDKIniFile::GetProfStringValid(KVATUString& out, const KVATUString& section, const KVATUString& key,
                                    const KVATUString& defaultValue, const char* const* allowed, int count)
{
    KVTValSlist<KVATUString> list;
    for (int i = 0; allowed != nullptr && i < count; ++i)
        list.append(KVATUString(allowed[i]));
    return GetProfStringValid(out, section, key, defaultValue, list);
}

bool SDKIniFile::GetProfStringValid(KVATUString& out, const KVATUString& section, const KVATUString& key,
                                    const KVATUString& defaultValue, KVTValSlist<KVATUString>& allowed)
{
    auto isAllowed = [&allowed](const KVATUString& text) {
        for (const KVSListNode<KVATUString>* node = allowed.head; node != nullptr; node = node->next) {
            if (text.compareTo(node->value, KVATUString::ignoreCase) == 0)
                return true;
        }
        return false;
    };
    KVATUString value;
    if (GetProfString(value, section, key, defaultValue) && isAllowed(value)) {
        out = value;
        return true;
    }
    if (isAllowed(defaultValue) || allowed.head == nullptr)
        out = defaultValue;
    else
        out = allowed.head->value;
    return false;
}

KVTValSlist<KVATUString> SDKIniFile::GetSectionList()
{
    KVTValSlist<KVATUString> sections;
    ProfileText text;
    if (!loadProfile(m_fileName, text)) {
        m_status = kCannotOpen;
        return sections;
    }
    for (const std::string& raw : text.raw) {
        std::string line = readable(raw);
        std::string::size_type open = line.find('[');
        std::string::size_type close = line.find(']');
        // A "]" before the "[" makes no name; neither do fewer than two characters.
        if (open == std::string::npos || close == std::string::npos || close < open + 3)
            continue;
        sections.append(KVATUString(line.substr(open + 1, close - open - 1)));
    }
    return sections;
}

KVTValSlist<KVATUString> SDKIniFile::GetEntryList(const char* section)
{
    KVTValSlist<KVATUString> keys;
    int failure = walkSection(m_fileName, section, [&](const std::string& line) {
        if (line.size() <= 1)
            return false;
        // Headers are passed over like comments: a following section does not end the list.
        if (isCommentStart(line[0]) || line[0] == '[')
            return true;
        size_t length = keyLength(line);
        if (length == 0)
            return false;
        keys.append(KVATUString(line.substr(0, length)));
        return true;
    });
    if (failure != 0)
        m_status = failure;
    return keys;
}

bool SDKIniFile::GetSectionPairs(const char* section, KVATUStringDictionary<KVATUString>& pairs)
{
    if (CheckIfSectionExists(section) == 0)
        return false;
    int failure = walkSection(m_fileName, section, [&](const std::string& line) {
        if (line.size() <= 1 || line[0] == '[')
            return false;
        if (isCommentStart(line[0]))
            return true;
        size_t length = keyLength(line);
        if (length == 0)
            return false;
        size_t equals = line.find_first_not_of(' ', length);
        if (equals == std::string::npos || line[equals] != '=')
            return false;
        // "key =" ending the line stops the reading; "key=" is an empty value.
        if (equals > length && equals + 1 == line.size())
            return false;
        pairs[KVATUString(line.substr(0, length))] = KVATUString(trimBlanks(line.substr(equals + 1)));
        return true;
    });
    if (failure != 0)
        m_status = failure;  // the file changed since the check
    return true;
}

int SDKIniFile::CheckIfSectionExists(const char* section)
{
    ProfileText text;
    int failure = 0;
    loadSection(m_fileName, section, text, failure);
    if (failure != 0) {
        m_status = failure;
        return failure == kCannotOpen ? -1 : 0;
    }
    return 1;
}

int SDKIniFile::CheckIfEntryExists(const char* section, const char* key)
{
    ProfileText text;
    int failure = 0;
    size_t header = loadSection(m_fileName, section, text, failure);
    if (failure != 0) {
        m_status = failure;
        return failure == kCannotOpen ? -1 : 0;
    }
    return key != nullptr && findEntry(text, header, key) != std::string::npos ? 1 : 0;
}

void SDKIniFile::WriteToStream(std::ostream& stream, bool expandLines)
{
    ProfileText text;
    if (!loadProfile(m_fileName, text)) {
        m_status = kCannotOpen;
        return;
    }
    for (const std::string& raw : text.raw) {
        std::string line = readable(raw);
        std::string content = skipLeading(line);
        bool comment = !content.empty() && isCommentStart(content[0]);
        if (expandLines && !comment)
            stream << expand(line, false) << '\n';
        else
            stream << line << '\n';
    }
}

void SDKIniFile::SetProfString(const char* section, const char* key, const char* value)
{
    if (section == nullptr || key == nullptr || hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
        m_status = kBadLine;  // a line break would add lines or sections of its own
        return;
    }
    writeEntry(section, key, std::string(key) + "=" + (value ? value : ""));
}

void SDKIniFile::SetProfInt(const char* section, const char* key, int value)
{
    if (section == nullptr || key == nullptr || hasLineBreak(section) || hasLineBreak(key)) {
        m_status = kBadLine;
        return;
    }
    writeEntry(section, key, std::string(key) + "=" + std::to_string(value));
}

void SDKIniFile::writeEntry(const char* section, const char* key, const std::string& entry)
{
    ProfileText text;
    if (!loadProfile(m_fileName, text)) {
        m_status = kCannotOpen;
        return;
    }
    // The new profile is built from the one reading, so the entry found is
    // the entry replaced; every other line is copied byte for byte.
    std::string out;
    size_t count = text.raw.size();
    auto copyLines = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            appendLine(out, text.raw[i], i + 1 < count || text.lastEndsLine);
    };
    size_t header = findSection(text, section);
    if (header == std::string::npos) {
        copyLines(0, count);
        out += "\n[" + std::string(section) + "]\n" + entry + "\n";
    } else {
        size_t found = findEntry(text, header, key);
        copyLines(0, header + 1);
        if (header + 1 == count && !text.lastEndsLine)
            out += '\n';
        if (found == std::string::npos) {
            out += entry + "\n";
            copyLines(header + 1, count);
        } else {
            copyLines(header + 1, found);
            out += entry + "\n";
            copyLines(found + 1, count);
        }
    }
    if (OMBXReplaceFile(m_fileName.std(), out) != OMBX_REPLACE_DONE)
        m_status = kCannotWrite;
}

bool SDKIniFile::PortIsValid(int port) { return port >= 1 && port <= 65535; }
