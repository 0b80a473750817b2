#pragma once
// KVATPMessageList: a named list of protocol messages that owns them, for
// handing a group of messages on as one object; copies clone every message.
//
// A message list belongs to one thread at a time.

#include "platform/export.h"
#include "utilities/errors/errors.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

class KVATPMessage;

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
    const KVATUString& name() const { return m_name; }
    // The i-th message (0-based), still owned by the list. Throws BoundsError
    // when i >= entries().
    KVATPMessage* operator[](unsigned int i);
    // The names are equal; the messages are not compared.
    bool operator==(const KVATPMessageList& other) const;

protected:
    // The messages in order, still owned by the list.
    const KVTPtrSlist<KVATPMessage>& messages() const { return m_entries; }
    // Deletes every message; the name stays.
    void clearAndDestroy() { m_entries.clearAndDestroy(); }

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
