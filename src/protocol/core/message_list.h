#pragma once
// KVATPMessageList: a named list of protocol messages that owns them, for
// handing a group of messages on as one object; copies clone every message.
//
// KVATPNamespace: the base of the namespaces of extended messages
// (protocol/session/extended_message.h). A namespace registers itself with
// the extended message from its construction to its destruction and creates
// the sub-messages of its kind by name.
//
// A message list belongs to one thread at a time. Namespaces are constructed
// and destroyed while the process starts and ends, not while messages are
// decoded.

#include "platform/export.h"
#include "utilities/errors.h"
#include "utilities/linked_list.h"
#include "utilities/string_value.h"

class KVATPMessage;
class KVATPSubMessage;

class OMBX_EXPORT KVATPMessageList {
public:
    // Thrown by operator[] for an index out of range.
    class OMBX_EXPORT BoundsError : public KVATUXmsg {
    public:
        BoundsError();
    };

    // An empty list named `name` (empty for null).
    explicit KVATPMessageList(const char* name);
    // Deletes every message.
    virtual ~KVATPMessageList();

    // Appends a clone of `m`; the caller keeps `m`. A message that cannot be
    // cloned is reported (20004) and not appended.
    virtual void insert(const KVATPMessage& m);
    // Appends `m` itself; the list owns it from now on. Null is ignored.
    virtual void insert(KVATPMessage* m);
    // A new list with clones of every message; null when memory is short.
    virtual KVATPMessageList* clone();

    unsigned int entries() const;
    // The i-th message (0-based), still owned by the list. Throws BoundsError
    // when i >= entries().
    KVATPMessage* operator[](unsigned int i);
    // The names are equal; the messages are not compared.
    bool operator==(const KVATPMessageList& other) const;

protected:
    // Copies the name and a clone of every message, in order; a message that
    // cannot be cloned is reported (20004) and left out.
    KVATPMessageList(const KVATPMessageList& other);
    // The same over this list's own messages; nothing for self-assignment.
    KVATPMessageList& operator=(const KVATPMessageList& other);

private:
    // A clone of `m` at the end; a failed clone is reported (20004).
    void appendClone(const KVATPMessage& m);
    void appendClones(const KVATPMessageList& other);

    KVATUString m_name;
    KVTPtrSlist<KVATPMessage> m_entries;
};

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
