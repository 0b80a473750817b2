/*
 * Packs a collection of named properties into a message body, reads it back, and renders the
 * result as a local file. On the sending side each value or value list is packed into a nested
 * stream, compressed or enciphered, and appended right behind its name. On the receiving side a
 * name and its value wait in local variables until the next name, or the end of the body, stores
 * them. A status text in the body marks the collection as incomplete. The getters and the file
 * methods ask for decoding before they read the members, and FreeFieldData puts those members back
 * to their starting values.
 */
#include "protocol/session/app_property_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/session/integer_text.h"
#include "utilities/errors/errors.h"
#include "utilities/logs/app_info_registry.h"
#include "utilities/wire/byte_stream.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>

const unsigned int KVATPApplicationPropertyMessage::sm_compressionMinSize = 1024;
const unsigned int KVATPApplicationPropertyMessage::sm_maxStringLength = 0xFFFF;
const char* const KVATPApplicationPropertyMessage::sm_incompleteText = "Property collection not complete";

namespace {

using Collection = KVATPApplicationPropertyCollection;
using ValueList = KVATPApplicationPropertyCollection::PropertyValueList;

// Field overhead plus the four bytes of a 32-bit number; PackValue counts one of these for each
// optional field it is about to write.
constexpr unsigned int kNumberFieldSize = KVATUField::FIELD_OVERHEAD + 4;
// Room a name field needs besides the name: id, type, length and the zero byte.
constexpr unsigned int kNameFieldExtra = KVATUField::FIELD_OVERHEAD + 2 + 1;

// Why a property could not be packed; empty when it was.
enum class PackResult { Packed, TooLong, NoRoom };

// Counts the bytes of the value alone: a text's closing zero byte and the field overhead are not
// included.
unsigned int ValueLength(const PropertyInfo& v)
{
    return v.IsBufferProperty() ? v.GetBufferLength() : v.GetValue().length();
}

// Packs one value group into `nested`: TYPE and INCLUDE_IN_REPLY when asked,
// then BUFFER or STRING. Sizes are checked first, so that nothing is cut to
// 16 bits and nothing is packed past the nested stream's limit.
PackResult PackValue(KVATUByteStream& nested, const PropertyInfo& v, bool typeField, bool flagField)
{
    const unsigned int length = ValueLength(v);
    // Must come before the cast to unsigned short below. The longest value let through is 65,534
    // bytes, which with a text's zero byte makes 65,535, the largest 16-bit number.
    if (length >= KVATPApplicationPropertyMessage::sm_maxStringLength)
        return PackResult::TooLong;
    KVATPField value =
        v.IsBufferProperty()
            ? KVATPField::Buffer(KVATPApplicationPropertyMessage::PROPERTY_VALUE_BUFFER, v.GetBuffer(),
                                 static_cast<unsigned short>(length), false)
            : KVATPField::String(KVATPApplicationPropertyMessage::PROPERTY_VALUE_STRING, v.GetValue().c_str());
    // The whole group is measured before its first field is written, so a group that does not fit
    // leaves the nested stream as it was, without a stray type or flag.
    const unsigned int size = (typeField ? kNumberFieldSize : 0) + (flagField ? kNumberFieldSize : 0) + value.Size();
    if (size > KVATUByteStream::MAX_DATA_SIZE - nested.GetStreamSize())
        return PackResult::TooLong;
    if (typeField)
        KVATPField::UInt32(KVATPApplicationPropertyMessage::PROPERTY_VALUE_TYPE,
                           static_cast<unsigned int>(v.GetType())) >>
            nested;
    if (flagField)
        KVATPField::UInt32(KVATPApplicationPropertyMessage::PROPERTY_VALUE_INCLUDE_IN_REPLY,
                           v.GetIncludeInReply() ? 1u : 0u) >>
            nested;
    value >> nested;
    return PackResult::Packed;
}

// Large values are compressed, small ones enciphered; a value that does not
// compress is enciphered too, so that no value travels in the clear.
void Protect(KVATPField& f)
{
    // The limit applies to the packed field, overhead included, not to the bare value: a field of
    // 1,024 bytes is enciphered, one of 1,025 is compressed.
    if (f.Size() > KVATPApplicationPropertyMessage::sm_compressionMinSize)
        f.Compress();
    if (!f.IsCompressed())
        f.Encrypt();
}

// Gives for instance ": Value is 70000 bytes which exceeds maximum size 65535 bytes";
// PackExceededSizeStatusField puts the property name in brackets before it.
KVATUString TooLongReason(const char* what, unsigned int length)
{
    return KVATUString(what) + KVATUString::asString(length, "%u") + " bytes which exceeds maximum size " +
           KVATUString::asString(KVATPApplicationPropertyMessage::sm_maxStringLength, "%u") + " bytes";
}

const char kNoRoomReason[] = ": Property size exceeded available message space";

// What follows the last '/' or '\' of a name from a peer: never a path.
KVATUString PlainFileName(const KVATUString& name)
{
    const unsigned int slash = name.last('/');
    const unsigned int backslash = name.last('\\');
    unsigned int cut = KVATUString::NPOS;
    if (slash != KVATUString::NPOS)
        cut = slash;
    // The later of the two separators wins. In "a/b\c.txt" the slash is at 1 and the backslash at
    // 3, so the cut is at 3 and "c.txt" remains.
    if (backslash != KVATUString::NPOS && (cut == KVATUString::NPOS || backslash > cut))
        cut = backslash;
    if (cut == KVATUString::NPOS)
        return name;
    // A name that ends in a separator leaves an empty result, which callers have to test with
    // IsUsableFileName.
    return name.subString(cut + 1, name.length() - cut - 1);
}

// "." and ".." hold no separator, so PlainFileName lets them through; they name directories and
// cannot serve as a file.
bool IsUsableFileName(const KVATUString& name) { return !name.empty() && name != "." && name != ".."; }

// A whole number with a sign is saved in its canonical form (so the text of
// 2^32 - 1 becomes -1 and -007 becomes -7); any other text stays as it is.
KVATUString SavedValue(const KVATUString& text)
{
    const char* s = text.c_str();
    unsigned int i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    // Empty text and a lone sign have no digits to convert and are returned as they are.
    if (i >= text.length())
        return text;
    for (; i < text.length(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return text;
    }
    // The number is read as unsigned and then taken as signed 32 bits: 3000000000 becomes
    // 3000000000 - 4294967296 = -1294967296.
    const int32_t n = static_cast<int32_t>(KVATPTextToUInt32(s));
    // Zero has no sign to normalise, so a text such as 000 keeps its digits.
    if (n == 0)
        return text;
    // The longest result, -2147483648, needs 11 characters and the zero byte.
    char canonical[16];
    std::snprintf(canonical, sizeof canonical, "%d", n);
    // Only a negative result can replace the text, so 007 and +7 keep their form, and so does -7,
    // which already has the canonical length.
    if (std::strlen(canonical) != text.length() && canonical[0] == '-')
        return KVATUString(canonical);
    return text;
}

}  // namespace

KVATUMessage* KVATPApplicationPropertyMessage::CreateInstance(unsigned short type)
{
    // A wrong type and a failed allocation both end in null, so the caller needs a single test.
    if (!KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedNull))
        return nullptr;
    return new (std::nothrow) KVATPApplicationPropertyMessage();
}

KVATPApplicationPropertyMessage::KVATPApplicationPropertyMessage() { SetType(MESSAGE_TYPE); }

// The values go into the body only. The members keep their defaults until a getter has the body
// decoded.
KVATPApplicationPropertyMessage::KVATPApplicationPropertyMessage(const KVATUString& userName,
                                                                 const KVATUString& sessionId, unsigned int command)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::String(USERNAME, userName.c_str());
    *this << KVATPField::String(SESSIONID, sessionId.c_str());
    *this << KVATPField::UInt32(CMD, command);
}

KVATPApplicationPropertyMessage::~KVATPApplicationPropertyMessage() = default;

// Works in two passes, single values first and value lists second, and stops at the first property
// that cannot be sent. The status text is then the last field appended, so a caller that gets
// false should add no further properties.
bool KVATPApplicationPropertyMessage::SetProperties(const Collection& properties, bool includeType, bool includeFlag)
{
    *this << KVATPField::String(COMPONENT_NAME, properties.getComponentName().c_str());
    *this << KVATPField::String(COMPONENT_VERSION, properties.getComponentVersion().c_str());
    *this << KVATPField::UInt32(COMPONENT_VERSION_AS_INT, properties.getComponentVersionAsInt());
    *this << KVATPField::UInt32(PROPERTY_CATEGORY, properties.getPropertyCategory());

    // Every append leaves room for this status, so that an incomplete body can say so.
    const unsigned int statusSize = KVATPField::String(STATUSTEXT, sm_incompleteText).Size();

    // Appends the name and value fields when they fit together with the status.
    auto appendPair = [&](const KVATPField& name, const KVATPField& value) {
        // Name and value are checked as one unit. A name sent without its value would be stored by
        // the receiver as a property with empty text, which could not be told from a real one.
        if (!GetByteStream().SpaceAvailable(name.Size() + value.Size() + statusSize))
            return false;
        *this << name;
        *this << value;
        return true;
    };
    // Tested before nameField builds the field, since a name too long for any field cannot be
    // helped by free room in the message.
    auto fitsNameField = [](const KVATUString& name) {
        return name.length() + kNameFieldExtra <= KVATUByteStream::MAX_DATA_SIZE;
    };
    auto nameField = [](const KVATUString& name) {
        // The name's bytes and its zero byte, enciphered.
        return KVATPField::Buffer(PROPERTY_NAME_ENCRYPTED, name.c_str(), static_cast<unsigned short>(name.length() + 1),
                                  true);
    };

    for (const auto* node = properties.getPropertyStringValues().head; node != nullptr; node = node->next) {
        const KVATUString& name = node->value.first;
        const PropertyInfo& v = node->value.second;
        if (!fitsNameField(name)) {
            PackExceededSizeStatusField(kNoRoomReason, name);
            return false;
        }
        KVATUByteStream nested;
        // A single value leaves out the type when it is String and the flag when it is off; the
        // receiver then keeps what a new PropertyInfo holds. Items of a value list carry both
        // whenever the caller asks for them.
        const PackResult packed = PackValue(nested, v, includeType && v.GetType() != PropertyInfo::String,
                                            includeFlag && v.GetIncludeInReply());
        // TooLong also stands for a value under the limit whose fields overrun the nested stream.
        // Testing the length again picks the reason: 70,000 bytes reports the size, while a
        // shorter value falls to the no-room text below.
        if (packed == PackResult::TooLong && ValueLength(v) >= sm_maxStringLength) {
            PackExceededSizeStatusField(TooLongReason(": Value is ", ValueLength(v)), name);
            return false;
        }
        if (packed != PackResult::Packed) {
            PackExceededSizeStatusField(kNoRoomReason, name);
            return false;
        }
        // The nested stream is still plain at this point and is labelled so; Protect then decides
        // between compressing and enciphering, because that depends on the finished field's size.
        KVATPField value = KVATPField::DataBuffer(PROPERTY_VALUE_ENCRYPTED, nested, KVATUField::NotCompressed);
        Protect(value);
        // On failure neither field of this pair has been appended, so the body still ends with the
        // previous complete property.
        if (!appendPair(nameField(name), value)) {
            PackExceededSizeStatusField(kNoRoomReason, name);
            return false;
        }
    }

    for (const auto* node = properties.getPropertyStringValueLists().head; node != nullptr; node = node->next) {
        const KVATUString& name = node->value.first;
        if (!fitsNameField(name)) {
            PackExceededSizeStatusField(kNoRoomReason, name);
            return false;
        }
        // All items of a list share this one stream, so the room PackValue finds shrinks with each
        // item. The finished stream is compressed or enciphered once, as a whole.
        KVATUByteStream nested;
        for (const auto* item = node->value.second.head; item != nullptr; item = item->next) {
            // One item that cannot be packed gives up the entire list: the nested stream is
            // discarded and no shortened list reaches the receiver.
            if (PackValue(nested, item->value, includeType, includeFlag) != PackResult::Packed) {
                PackExceededSizeStatusField(TooLongReason(": One value item is ", ValueLength(item->value)), name);
                return false;
            }
        }
        KVATPField list = KVATPField::DataBuffer(PROPERTY_VALUE_LIST_ENCRYPTED, nested, KVATUField::NotCompressed);
        Protect(list);
        if (!appendPair(nameField(name), list)) {
            PackExceededSizeStatusField(kNoRoomReason, name);
            return false;
        }
    }
    // No status text has been written on this path, which is how the receiver knows the collection
    // is whole.
    return true;
}

// The receiver takes the mere presence of STATUSTEXT as the sign of an incomplete collection; the
// wording is for people. That is why a short text is still worth sending when the full one has no
// room.
void KVATPApplicationPropertyMessage::PackExceededSizeStatusField(const KVATUString& reason,
                                                                  const KVATUString& propertyName)
{
    const KVATUString text = "[" + propertyName + "] " + reason;
    const unsigned int length = text.length();
    // The length is tested before the field is built; the extra 1 is the text's zero byte.
    if (length + KVATUField::FIELD_OVERHEAD + 1 <= KVATUByteStream::MAX_DATA_SIZE) {
        KVATPField full = KVATPField::String(STATUSTEXT, text.c_str());
        // The full text can be longer than the room appendPair held back, as it contains the
        // property name, so it needs its own check.
        if (GetByteStream().SpaceAvailable(full.Size())) {
            *this << full;
            return;
        }
    }
    KVATPField brief = KVATPField::String(STATUSTEXT, sm_incompleteText);
    if (GetByteStream().SpaceAvailable(brief.Size()))
        *this << brief;
}

// The reference leads to the message's own collection, which ResetDecoded replaces; copy what must
// outlast the decoded state.
const KVATPApplicationPropertyCollection& KVATPApplicationPropertyMessage::GetProperties() const
{
    EnsureFieldData();
    return m_properties;
}

const KVATUString& KVATPApplicationPropertyMessage::GetUserName() const
{
    EnsureFieldData();
    return m_userName;
}

const KVATUString& KVATPApplicationPropertyMessage::GetSessionId() const
{
    EnsureFieldData();
    return m_sessionId;
}

unsigned int KVATPApplicationPropertyMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

bool KVATPApplicationPropertyMessage::IsMessageComplete() const
{
    EnsureFieldData();
    return m_complete;
}

const KVATUString& KVATPApplicationPropertyMessage::GetMessageCompleteText()
{
    EnsureFieldData();
    // The placeholder is stored in the member so that a reference to it can be returned. It also
    // appears when a STATUSTEXT arrived empty, so ask IsMessageComplete, not this text, whether
    // the collection is whole.
    if (m_statusText.empty())
        m_statusText = "<no status text>";
    return m_statusText;
}

void KVATPApplicationPropertyMessage::ResetDecoded()
{
    m_userName.clear();
    m_sessionId.clear();
    m_cmd = 0;
    // Decoding only ever turns this to false, so it has to go back to true here; otherwise one
    // incomplete body would mark the next one too.
    m_complete = true;
    m_statusText.clear();
    m_properties = KVATPApplicationPropertyCollection();
}

void KVATPApplicationPropertyMessage::FreeFieldData()
{
    ResetDecoded();
    KVATPNamedMessage::FreeFieldData();
}

// Name and value arrive as separate fields, so the current pair is held back until it is known to
// be finished. For name A, value, name B, list: A is stored when B's name arrives, and B after the
// loop.
void KVATPApplicationPropertyMessage::GetFieldData()
{
    // Every decoding starts from a fresh collection, so nothing is held twice.
    KVATUString name;
    PropertyInfo value;
    ValueList values;
    DecodeEachField([&](KVATPField& f) {
        switch (f.Id()) {
        case USERNAME: m_userName = f.ValueStringSafe(); break;
        case SESSIONID: m_sessionId = f.ValueStringSafe(); break;
        case CMD: m_cmd = f.ValueUInt32Safe(); break;
        case COMPONENT_NAME: m_properties.setComponentName(f.ValueStringSafe()); break;
        case COMPONENT_VERSION: m_properties.setComponentVersion(f.ValueStringSafe()); break;
        case COMPONENT_VERSION_AS_INT: m_properties.setComponentVersionAsInt(f.ValueUInt32Safe()); break;
        case PROPERTY_CATEGORY: m_properties.setPropertyCategory(f.ValueUInt32Safe()); break;
        case PROPERTY_NAME_ENCRYPTED:
            // Finishes the previous property before its name is overwritten. For the first name
            // nothing is pending, and the call merely clears the value and the list.
            StoreNameValue(name, value, values);
            // A name that is still enciphered becomes empty, and StoreNameValue later drops the
            // value that follows it.
            if (f.IsEncrypted()) {
                name.clear();  // could not be deciphered
            } else if (f.TypeByte() == KVATUField::Buffer && f.Data().buffer.data != nullptr) {
                const char* bytes = f.Data().buffer.data;
                // The sender counts the zero byte in the field length, so "Name" arrives with
                // length 5 and gives 4 here. The bound also stops the search when no zero byte was
                // sent.
                const size_t n = strnlen(bytes, f.Data().buffer.len);
                name = KVATUString(bytes, static_cast<unsigned int>(n));
            } else {
                name.clear();
            }
            break;
        case PROPERTY_VALUE_ENCRYPTED:
            if (f.Type() != KVATUField::ByteStream) {
                CheckField(f);
                break;
            }
            {
                // A single value has the same nested form as a list, so it is unpacked as one into
                // a local list, and only the first item is kept.
                ValueList unpacked;
                UnpackValueList(f, unpacked);
                values.clear();
                // A value that could not be unpacked leaves an empty one pending; its name is then
                // stored with empty text, not lost.
                if (unpacked.head != nullptr)
                    value = unpacked.head->value;
                else
                    value.empty();
            }
            break;
        case PROPERTY_VALUE_LIST_ENCRYPTED:
            if (f.Type() != KVATUField::ByteStream) {
                CheckField(f);
                break;
            }
            // Unpacks straight into the pending list, so a second list field behind the same name
            // adds its items to the first.
            UnpackValueList(f, values);
            break;
        case STATUSTEXT:
            m_complete = false;
            m_statusText = f.ValueStringSafe();
            break;
        default: CheckField(f); break;
        }
    });
    if (!HasByteStream())
        return;
    // The last property has no following name to trigger its storing.
    StoreNameValue(name, value, values);
    StartOfData();
}

// Undoes Protect. The sender applied either protection, so both are tried here, deciphering first
// because enciphered bytes cannot be inflated. The state left after each attempt tells whether it
// worked.
void KVATPApplicationPropertyMessage::UnpackValueList(KVATPField& f, ValueList& values)
{
    f.Decrypt();
    if (f.IsEncrypted()) {
        KVATUException::Report(KVATP_ERR_DECODE, KVATUErr::INFORMATION,
                               KVATUErrStr("Application Property Message: Failed to decrypt [") +
                                   static_cast<unsigned int>(f.Id()) + "]");
        values.clear();
        return;
    }
    f.Uncompress();
    if (f.IsCompressed()) {
        KVATUException::Report(KVATP_ERR_DECODE, KVATUErr::INFORMATION,
                               KVATUErrStr("Application Property Message: Failed to decompress [") +
                                   static_cast<unsigned int>(f.Id()) + "]");
        values.clear();
        return;
    }
    // Items already appended when a nested field throws are removed as well, so the caller is left
    // with an empty list, not the first part of one.
    try {
        // Collects type and flag until a STRING or BUFFER field completes the item. PackValue must
        // therefore write them ahead of the value; a type sent after it would count for the next
        // item.
        PropertyInfo current;
        KVATPForEachNestedField(f, [&](KVATPField& n) {
            n.Decrypt();
            switch (n.Id()) {
            case PROPERTY_VALUE_TYPE:
                current.SetType(static_cast<PropertyInfo::PropertyType>(n.ValueInt32Safe()));
                break;
            case PROPERTY_VALUE_INCLUDE_IN_REPLY: current.SetIncludeInReply(n.ValueUInt32Safe() != 0); break;
            case PROPERTY_VALUE_STRING:
                current.SetValue(n.ValueStringSafe());
                values.append(current);
                current.empty();
                break;
            case PROPERTY_VALUE_BUFFER:
                // A field of another wire type sets no buffer but still adds an item, so the items
                // after it keep their positions.
                if (n.TypeByte() == KVATUField::Buffer)
                    current.SetBuffer(n.Data().buffer.data, n.Data().buffer.len);
                values.append(current);
                current.empty();
                break;
            default: break;
            }
        });
    } catch (const KVATUException&) {
        // A nested list that cannot be read is dropped (the error is on record).
        values.clear();
    }
}

void KVATPApplicationPropertyMessage::StoreNameValue(KVATUString& name, PropertyInfo& value, ValueList& values)
{
    if (!name.empty()) {
        // A single value takes precedence over a pending list. A buffer property counts even when
        // its text is empty, which is why it is asked for separately.
        if (!value.GetValue().empty() || value.IsBufferProperty()) {
            m_properties.setProperty(name, value);
            value.empty();
        } else if (values.head != nullptr) {
            m_properties.setProperty(name, values);
            values.clear();
        } else {
            // Reached for a name with no value, with empty text or with one that could not be
            // read. It is stored as an empty String with the flag off, whatever type or flag came
            // along.
            m_properties.setProperty(name, KVATUString(), PropertyInfo::String, false);
        }
        name.clear();
    }
    // A value without a name is dropped.
    value.empty();
    values.clear();
}

KVATUString KVATPApplicationPropertyMessage::GetOutputFilename() const
{
    EnsureFieldData();
    const unsigned int category = m_properties.getPropertyCategory();
    KVATUString fileName;
    switch (category) {
    case 5:
        if (m_properties.HasPropertyValue("Portfolio Name"))
            fileName = PlainFileName(m_properties.getPropertyValue("Portfolio Name"));
        // Catches a missing property as well as one that shrinks to nothing, such as "dir/", or to
        // a directory name.
        if (!IsUsableFileName(fileName))
            fileName = "Portfolio.sec";
        break;
    // The suffix keeps the result from being empty, "." or "..", so no further test follows: user
    // "desk/joe" gives "joe.iop".
    case 6: fileName = PlainFileName(m_userName) + ".iop"; break;
    case 8: fileName = "KVKeyboard.cfg"; break;
    case 9: fileName = "registry.xml"; break;
    default:
        if (m_properties.HasPropertyValue("KVOutputFilename"))
            fileName = PlainFileName(m_properties.getPropertyValue("KVOutputFilename"));
        if (!IsUsableFileName(fileName))
            fileName = KVATPNameMap::ApplicationPropertyCatergoryToString(category);
        break;
    }
    // Only the first blank is replaced: "My Own File.sec" becomes "My_Own File.sec".
    const unsigned int blank = fileName.first(' ');
    if (blank != KVATUString::NPOS)
        fileName[blank] = '_';
    return fileName;
}

// Has two forms. If the collection holds a property with the category's content name, its value is
// the entire file; otherwise a version section and a listing of the single-value properties are
// written. Value lists do not appear in that listing.
void KVATPApplicationPropertyMessage::WriteToStream(std::ostream& os) const
{
    EnsureFieldData();
    const unsigned int category = m_properties.getPropertyCategory();
    const char* content = "KVOutputFile";
    switch (category) {
    case 5: content = "Portfolio"; break;
    case 6: content = "Instrument Options"; break;
    case 8: content = "KVKeyboard File"; break;
    case 9: content = "Registry"; break;
    default: break;
    }
    if (m_properties.HasPropertyValue(content)) {
        os << m_properties.getPropertyValue(content) << '\n';
        return;
    }
    const unsigned int version = m_properties.getComponentVersionAsInt();
    // A 32-bit number has at most eight hexadecimal digits, so these 16 characters hold it with
    // the zero byte.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", version);
    os << "[VersionInfo]\n";
    os << "\tName=" << m_properties.getComponentName() << '\n';
    os << "\tVersion=" << m_properties.getComponentVersion() << '\n';
    os << "\tInternalVersion=" << KVAppInfoReg::GenerateVersionString(version) << '\n';
    os << "\tVersionInt=" << version << '\n';
    os << "\tVersionIntHex=0x" << hex << '\n';
    os << '\n';
    os << "[" << KVATPNameMap::ApplicationPropertyCatergoryToString(category) << "]\n";
    for (const auto* node = m_properties.getPropertyStringValues().head; node != nullptr; node = node->next)
        os << '\t' << node->value.first << '=' << SavedValue(node->value.second.GetValue()) << '\n';
}

KVATUString KVATPApplicationPropertyMessage::Describe(DescribeLevel_e level)
{
    // Runs for each level, including those that use no decoded member.
    EnsureFieldData();
    switch (level) {
    case Level1: return m_sessionId;
    case Level2: {
        KVATUString text;
        OMBXFormatString(text, "User %s session %s with component %s version %s", m_userName.c_str(),
                         m_sessionId.c_str(), m_properties.getComponentName().c_str(),
                         m_properties.getComponentVersion().c_str());
        return text;
    }
    case Level3: return KVATUString();
    default: return GetName(false);
    }
}
