/*
 * Packs a component's identity, a notify code and name/value properties into body fields, and
 * reads them back into members. The setters append to the body at once and do not touch the
 * decoded members, while the getters first call EnsureFieldData and then answer from those
 * members. A property travels as two separate fields, so the decoder pairs them by their place in
 * the body. The property lookups all rest on GetProperty, which walks the decoded list.
 */
#include "protocol/session/component_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/session/integer_text.h"
#include "utilities/wire/byte_stream.h"

#include <cstdio>
#include <new>

KVATPComponentMessage::UnknownProperty::UnknownProperty() : KVATUXmsg("Property not found", true) {}
KVATPComponentMessage::UnknownProperty::~UnknownProperty() = default;

KVATUMessage* KVATPComponentMessage::CreateInstance(unsigned short type)
{
    if (!KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedNull))
        return nullptr;
    return new (std::nothrow) KVATPComponentMessage();
}

KVATPComponentMessage::KVATPComponentMessage() { SetType(MESSAGE_TYPE); }

KVATPComponentMessage::KVATPComponentMessage(const char* name, const char* version, ApplicationType type)
    : KVATPComponentMessage(MESSAGE_TYPE, name, version, type)
{
}

KVATPComponentMessage::KVATPComponentMessage(unsigned int messageType, const char* name, const char* version,
                                             ApplicationType type)
    : KVATPNamedMessage(static_cast<int>(messageType))
{
    // Null leaves the field out, while an empty text is still written; the name and version
    // getters answer an empty text in both cases.
    if (name != nullptr)
        *this << KVATPField::String(COMPONENT_NAME, name);
    if (version != nullptr)
        *this << KVATPField::String(COMPONENT_VERSION, version);
    if (type != NO_APPLICATION_TYPE)
        *this << KVATPField::Int32(COMPONENT_TYPE, type);
}

KVATPComponentMessage::KVATPComponentMessage(NotifyType notifyType) : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (notifyType != NO_NOTIFY)
        *this << KVATPField::Byte(ACTION_TYPE, static_cast<unsigned char>(notifyType));
}

KVATPComponentMessage::~KVATPComponentMessage() = default;

void KVATPComponentMessage::SetProperty(const char* name, const char* value)
{
    // Both are checked before either is written, so that a name never enters the body without its
    // value and the pairing in GetFieldData stays in step. An empty value is written, but the
    // decoder does not list such a pair.
    if (name == nullptr || value == nullptr)
        return;
    *this << KVATPField::String(PROPERTY_NAME, name);
    *this << KVATPField::String(PROPERTY_VALUE, value);
}

void KVATPComponentMessage::SetBooleanProperty(const char* name, bool value) { SetProperty(name, value ? "Y" : "N"); }

void KVATPComponentMessage::SetIntegerProperty(const char* name, unsigned int value)
{
    // Room enough for the largest value, 4294967295: ten digits and the terminating null.
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    SetProperty(name, text);
}

void KVATPComponentMessage::SetComponentIdent(const char* ident)
{
    if (ident != nullptr)
        *this << KVATPField::String(COMPONENT_IDENT, ident);
}

void KVATPComponentMessage::SetComponentVersionInt(unsigned int version)
{
    *this << KVATPField::UInt32(COMPONENT_VERSION_AS_INT, version);
}

const KVATUString& KVATPComponentMessage::GetComponentName() const
{
    EnsureFieldData();
    return m_componentName;
}

const KVATUString& KVATPComponentMessage::GetComponentVersion() const
{
    EnsureFieldData();
    return m_componentVersion;
}

const KVATUString& KVATPComponentMessage::GetComponentIdent() const
{
    EnsureFieldData();
    return m_componentIdent;
}

unsigned int KVATPComponentMessage::GetComponentVersionAsInt() const
{
    EnsureFieldData();
    return m_versionAsInt;
}

KVATPComponentMessage::ApplicationType KVATPComponentMessage::GetComponentType() const
{
    EnsureFieldData();
    return m_componentType;
}

KVATPComponentMessage::NotifyType KVATPComponentMessage::GetNotifyType() const
{
    EnsureFieldData();
    return m_notifyType;
}

const KVATPComponentMessage::PropertyList& KVATPComponentMessage::GetPropertyList() const
{
    EnsureFieldData();
    return m_properties;
}

bool KVATPComponentMessage::HasProperty(const char* name) const
{
    EnsureFieldData();
    // A linear search in list order. Repeated names are all kept in the list, and the first one
    // answers.
    for (const auto* node = m_properties.head; node != nullptr; node = node->next) {
        if (node->value.first == name)
            return true;
    }
    return false;
}

KVATUString KVATPComponentMessage::GetProperty(const char* name) const
{
    EnsureFieldData();
    for (const auto* node = m_properties.head; node != nullptr; node = node->next) {
        if (node->value.first == name)
            return node->value.second;
    }
    throw UnknownProperty();
}

// An absent name throws UnknownProperty here rather than giving false; call HasProperty first when
// the property is optional. The comparison is exact, so "y" and "1" are false.
bool KVATPComponentMessage::GetBooleanProperty(const char* name) const { return GetProperty(name) == "Y"; }

unsigned int KVATPComponentMessage::GetIntegerProperty(const char* name) const
{
    // The text returned by GetProperty is a temporary that lives until the end of this statement,
    // long enough for the conversion. UnknownProperty passes through to the caller.
    return KVATPTextToUInt32(GetProperty(name).c_str());
}

void KVATPComponentMessage::ResetDecoded()
{
    // Each decoded member needs its reset here, or a value from an earlier body would show through
    // when the next body lacks that field.
    m_componentName.clear();
    m_componentVersion.clear();
    m_componentIdent.clear();
    m_versionAsInt = 0;
    m_componentType = NO_APPLICATION_TYPE;
    m_notifyType = NO_NOTIFY;
    m_properties.clear();
}

void KVATPComponentMessage::FreeFieldData()
{
    ResetDecoded();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPComponentMessage::GetFieldData()
{
    // Every decoding starts from the initial values, so nothing is held twice.
    KVATUString name;
    KVATUString value;
    // Stores a pair once both halves are there, then empties them for the next one. For the fields
    // name "A", value "1", name "B", value "2", the second name stores (A, 1), and the call after
    // the walk stores (B, 2). The two halves may come in either order; a half that is still alone
    // is kept until its partner arrives or another of its kind replaces it.
    auto flush = [&]() {
        if (!name.empty() && !value.empty()) {
            m_properties.append(KVATUPair<KVATUString, KVATUString>(name, value));
            name.clear();
            value.clear();
        }
    };
    DecodeEachField([&](KVATPField& f) {
        switch (f.Id()) {
        case COMPONENT_NAME: m_componentName = f.ValueStringSafe(); break;
        case COMPONENT_VERSION: m_componentVersion = f.ValueStringSafe(); break;
        case COMPONENT_IDENT: m_componentIdent = f.ValueStringSafe(); break;
        case COMPONENT_VERSION_AS_INT: m_versionAsInt = f.ValueUInt32Safe(); break;
        // The code is kept as read, without a check against the enumerators; the enum's int32_t
        // base can hold any such value, so callers must expect codes that have no name here.
        case COMPONENT_TYPE: m_componentType = static_cast<ApplicationType>(f.ValueInt32Safe()); break;
        case ACTION_TYPE:
            // A one-byte field is read directly from the data; a wider number is cut to its low
            // eight bits, so 257 would be read as 1, NOTIFY_CLOSE_SESSION.
            if (f.TypeByte() == KVATUField::Byte || f.TypeByte() == KVATUField::Int8)
                m_notifyType = static_cast<NotifyType>(f.Data().u8);
            else
                m_notifyType = static_cast<NotifyType>(f.ValueUInt32Safe() & 0xFFu);
            break;
        case PROPERTY_NAME:
            // Has to come before the assignment, which would otherwise overwrite the name of a
            // complete pair not yet stored.
            flush();
            name = f.ValueStringSafe();
            break;
        case PROPERTY_VALUE:
            flush();
            value = f.ValueStringSafe();
            break;
        default:
            // A field that CheckField does not accept is only logged; the walk goes on with the
            // next one.
            if (!CheckField(f))
                KVATPProtocol::LogUnexpectedFieldWarning("KVATPComponentMessage::GetFieldData", f.Id());
            break;
        }
    });
    if (!HasByteStream())
        return;
    // No further property field follows the last pair to push it out, so it is stored here.
    flush();
    EndOfData();
}

KVATUString KVATPComponentMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    switch (level) {
    case Level1: return m_componentName;
    case Level2: {
        KVATUString text;
        OMBXFormatString(text, "Component %s Version %s", m_componentName.c_str(), m_componentVersion.c_str());
        return text;
    }
    case Level3: return KVATUString();
    default: return GetName(false);
    }
}
