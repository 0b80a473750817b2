/*
 * Builds and decodes a message whose body is two names followed by fields that belong to a
 * component's own sub-message. Sending writes the names and lets the sub-message append to the
 * same byte stream; receiving reads fields until both names are known, finds the namespace in a
 * static table and lets the sub-message it creates read the rest. KVATPNamespace objects enter and
 * leave that table through constructor and destructor, so a namespace must be registered before a
 * message that names it is decoded.
 */
#include "protocol/session/extended_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/message_list.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>
#include <vector>

// Null before the constructor of any static object runs, so namespaces defined as static objects
// in other source files can register in whatever order they are constructed.
KVATUStringDictionary<KVATPNamespace*>* KVATPExtendedMessage::m_namespaces = nullptr;

namespace {

constexpr unsigned int kNamespaceBuckets = 64;

const char* NonNull(const char* s) { return s != nullptr ? s : ""; }

}  // namespace

KVATPSubMessage::KVATPSubMessage(const char* namespaceName, const char* subMessageName)
    : m_namespaceName(namespaceName), m_subMessageName(subMessageName)
{
}

KVATPSubMessage::~KVATPSubMessage() = default;

const char* KVATPSubMessage::GetNamespaceName() const { return NonNull(m_namespaceName); }

const char* KVATPSubMessage::GetSubMessageName() const { return NonNull(m_subMessageName); }

KVATUMessage* KVATPExtendedMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPExtendedMessage();
}

KVATPExtendedMessage::KVATPExtendedMessage() { SetType(MESSAGE_TYPE); }

// The names go first because GetFieldData hands over the stream as soon as it has both; fields
// written ahead of them would not reach the sub-message.
KVATPExtendedMessage::KVATPExtendedMessage(const KVATPSubMessage& sub) : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::String(EXTENDED_NAMESPACE, sub.GetNamespaceName());
    *this << KVATPField::String(EXTENDED_MESSAGE, sub.GetSubMessageName());
    sub.Serialise(GetByteStream());
}

KVATPExtendedMessage::~KVATPExtendedMessage() { delete m_subMessage; }

// Runs from the base constructor, before the derived part of the namespace exists, so only the
// name may be used here, not CreateSubMessage.
void KVATPExtendedMessage::RegisterNamespace(KVATPNamespace* ns)
{
    if (ns == nullptr)
        return;
    if (m_namespaces == nullptr)
        m_namespaces = new KVATUStringDictionary<KVATPNamespace*>(true, kNamespaceBuckets);
    (*m_namespaces)[KVATUString(NonNull(ns->GetName()))] = ns;
}

void KVATPExtendedMessage::DeregisterNamespace(KVATPNamespace* ns)
{
    if (m_namespaces == nullptr || ns == nullptr)
        return;
    // Only the entries that hold this namespace go: a copy, or a namespace
    // that another of the same name replaced, must not unregister the live
    // one. The table is small, so every entry is looked at (an assignment
    // may have renamed a registered namespace).
    std::vector<KVATUString> names;
    KVATUStringDictionary<KVATPNamespace*>::Iterator it(*m_namespaces);
    while (it()) {
        if (it.getKey().value == ns)
            names.push_back(it.getKey().key);
    }
    // Removal waits until the walk is over, so the iterator does not run over a table that is
    // being changed.
    for (const KVATUString& name : names)
        m_namespaces->remove(name);
    if (m_namespaces->entryCount == 0) {
        delete m_namespaces;
        m_namespaces = nullptr;
    }
}

const KVATPSubMessage* KVATPExtendedMessage::GetSubMessage()
{
    if (m_subMessage == nullptr) {
        try {
            GetFieldData();
        } catch (const KVATUException&) {
            // Already in the error log; the sub-message, if made, keeps what
            // it read.
        }
    }
    return m_subMessage;
}

void KVATPExtendedMessage::FreeFieldData()
{
    // The sub-message goes before the names are cleared, since it may hold pointers into their
    // text. Pointers that GetSubMessage returned earlier end here.
    delete m_subMessage;
    m_subMessage = nullptr;
    m_namespaceName.clear();
    m_subMessageName.clear();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPExtendedMessage::GetFieldData()
{
    FreeFieldData();
    // Stays 0 on the two early returns below, so a body whose namespace or sub-message is not
    // found is not marked as decoded.
    m_decoded = 0;
    if (!HasByteStream()) {
        m_decoded = 1;
        return;
    }
    bool haveNamespace = false, haveSubMessage = false;
    try {
        StartOfData();
        // With a body of namespace, sub-message name, X and Y, two passes read the names and the
        // third hands over the stream standing at X.
        for (;;) {
            // Once both names are known the rest of the body is the
            // sub-message's; this is checked after the last field too, so a
            // sub-message without fields of its own is still made.
            if (haveNamespace && haveSubMessage) {
                KVATPNamespace* ns = nullptr;
                if (m_namespaces == nullptr || !m_namespaces->findValue(KVATUString(m_namespaceName), ns) ||
                    ns == nullptr) {
                    KVATUException::Report(KVATP_ERR_DECODE, KVATUErr::INFORMATION,
                                           KVATUErrStr("KVATPExtendedMessage::GetFieldData : Unregistered Namespace ") +
                                               m_namespaceName.c_str());
                    StartOfData();
                    return;
                }
                m_subMessage = ns->CreateSubMessage(m_subMessageName.c_str());
                if (m_subMessage == nullptr) {
                    KVATUException::Report(KVATP_ERR_DECODE, KVATUErr::INFORMATION,
                                           KVATUErrStr("KVATPExtendedMessage::GetFieldData : No sub-message ") +
                                               m_subMessageName.c_str() + " in namespace " + m_namespaceName.c_str());
                    StartOfData();
                    return;
                }
                // Stored in the member before it decodes, so the message still owns it, and later
                // deletes it, when Decode throws.
                m_subMessage->Decode(GetByteStream());
                break;
            }
            // A body that ends before both names are known is no error here: the message counts as
            // decoded, without a sub-message.
            if (GetByteStream().GetIndex() >= GetNumFields())
                break;
            KVATPField f;
            *this >> f;
            if (f.IsEncrypted())
                f.Decrypt();
            if (f.Id() == EXTENDED_NAMESPACE && f.TypeByte() == KVATUField::String) {
                m_namespaceName = f.ValueStringSafe();
                // A flag rather than a test for empty text, so an empty name counts as read too.
                haveNamespace = true;
            } else if (f.Id() == EXTENDED_MESSAGE && f.TypeByte() == KVATUField::String) {
                m_subMessageName = f.ValueStringSafe();
                haveSubMessage = true;
            } else {
                CheckField(f);
            }
        }
    } catch (const KVATUException&) {
        m_decoded = 1;  // what was decoded stands; the caller sees the error
        throw;
    }
    m_decoded = 1;
    StartOfData();
}

KVATUString KVATPExtendedMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    if (level == Level3 || m_subMessage == nullptr)
        return KVATUString();
    return KVATUString(m_subMessage->GetNamespaceName()) + "::" + m_subMessage->GetSubMessageName();
}

KVATPNamespace::KVATPNamespace(const char* name) : m_name(name) { KVATPExtendedMessage::RegisterNamespace(this); }

// Leaves out the registration: entering the copy under the same name would replace the original in
// the table.
KVATPNamespace::KVATPNamespace(const KVATPNamespace& other) : m_name(other.m_name) {}

KVATPNamespace& KVATPNamespace::operator=(const KVATPNamespace& other)
{
    m_name = other.m_name;
    return *this;
}

KVATPNamespace::~KVATPNamespace() { KVATPExtendedMessage::DeregisterNamespace(this); }
