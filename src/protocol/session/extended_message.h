#pragma once
// KVATPExtendedMessage (type 30, "EXTENDED"): carries one sub-message of a
// kind that a component defines for itself, named by a namespace and a
// sub-message name. The sub-message writes and reads its own fields behind
// the two names.
//
// Namespaces (KVATPNamespace, below) register here while they exist and
// create the sub-messages of a received message. The namespace table has no
// lock: namespaces are registered and deregistered while the process starts
// and ends (static namespace objects), never while messages are decoded. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "utilities/containers/hash_table.h"
#include "utilities/text/string_value.h"

#include <string>

class KVATPNamespace;
class KVATUByteStream;

// A sub-message of an extended message; implemented by the components that
// use extended messages. The two names are kept as pointers (not copied), so
// the texts must outlive the sub-message.
class OMBX_EXPORT KVATPSubMessage {
public:
    KVATPSubMessage(const char* namespaceName, const char* subMessageName);
    virtual ~KVATPSubMessage();

    // Appends the sub-message's own fields to `s`.
    virtual void Serialise(KVATUByteStream& s) const = 0;
    // Reads the sub-message's own fields from `s`, from its current position.
    virtual void Decode(KVATUByteStream& s) = 0;

    // The names; "" for a null name.
    const char* GetNamespaceName() const;
    const char* GetSubMessageName() const;

protected:
    KVATPSubMessage(const KVATPSubMessage&) = default;
    KVATPSubMessage& operator=(const KVATPSubMessage&) = default;

private:
    const char* m_namespaceName;
    const char* m_subMessageName;
};

// KVATPNamespace: the base of the namespaces of extended messages. A
// namespace registers itself with the extended message from its construction
// to its destruction and creates the sub-messages of its kind by name.
// Namespaces are constructed and destroyed while the process starts and ends,
// not while messages are decoded.
class OMBX_EXPORT KVATPNamespace {
public:
    // Keeps the name pointer (not copied: the text must outlive the
    // namespace) and registers the namespace under it.
    explicit KVATPNamespace(const char* name);
    // Copies take the name pointer but are not registered; destroying one
    // leaves the registered namespace in place.
    KVATPNamespace(const KVATPNamespace& other);
    KVATPNamespace& operator=(const KVATPNamespace& other);
    // Removes this namespace from the extended message's table.
    virtual ~KVATPNamespace();

    const char* GetName() const { return m_name; }

    // A new sub-message of this namespace named `name`, owned by the caller;
    // null when the namespace has none of that name.
    virtual KVATPSubMessage* CreateSubMessage(const char* name) = 0;

private:
    const char* m_name;
};

class OMBX_EXPORT KVATPExtendedMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 30;

    // A new empty message for decoding. Another type than 30 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // EXTENDED_NAMESPACE and EXTENDED_MESSAGE from the sub-message's names,
    // then whatever its Serialise appends. The sub-message is not kept.
    explicit KVATPExtendedMessage(const KVATPSubMessage& sub);
    // Deletes the sub-message, if any.
    ~KVATPExtendedMessage() override;

    // The decoded sub-message (owned by this message). While there is none,
    // every call decodes the body again; null when its namespace is not
    // registered (reported as 20008 each time) or made no sub-message.
    const KVATPSubMessage* GetSubMessage();

    // Reads the two names and, once both are known, hands the rest of the
    // body to a new sub-message of the named namespace.
    void GetFieldData() override;
    void FreeFieldData() override;

    // Level 3: empty; any other level "<namespace>::<sub-message>" when there
    // is a sub-message, else empty.
    KVATUString Describe(DescribeLevel_e level) override;

    // Called by KVATPNamespace's constructor: the namespace becomes the one
    // registered under its name, replacing any other of that name.
    static void RegisterNamespace(KVATPNamespace* ns);
    // Called by KVATPNamespace's destructor: removes the namespace from the
    // table, wherever it is registered. A namespace of the same name that is
    // not this one (a copy, or the one that replaced it) stays registered.
    static void DeregisterNamespace(KVATPNamespace* ns);

protected:
    // The decoding form (type 30, no sub-message).
    KVATPExtendedMessage();

    // Namespaces by name; null while none is registered.
    static KVATUStringDictionary<KVATPNamespace*>* m_namespaces;

private:
    KVATPExtendedMessage(const KVATPExtendedMessage&) = delete;
    KVATPExtendedMessage& operator=(const KVATPExtendedMessage&) = delete;

    KVATPSubMessage* m_subMessage = nullptr;
    // The names read, kept for as long as the sub-message made from them.
    std::string m_namespaceName;
    std::string m_subMessageName;
};
