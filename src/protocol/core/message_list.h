#pragma once
// KVATPMessageList: a named list of protocol messages that owns them, for
// handing a group of messages on as one object; copies clone every message.
//
// A message list belongs to one thread at a time.

#include "platform/export.h"
#include "utilities/containers/linked_list.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"

#include <cstddef>
#include <iterator>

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
    // when i >= entries(). The list remembers where the last call stood, so
    // that indexing in order costs one step a message.
    KVATPMessage* operator[](unsigned int i);

    // The messages in order, still owned by the list:
    // for (KVATPMessage* m : list) ...
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = KVATPMessage*;
        using difference_type = std::ptrdiff_t;
        using pointer = KVATPMessage* const*;
        using reference = KVATPMessage* const&;

        const_iterator() = default;
        reference operator*() const { return m_node->value; }
        const_iterator& operator++()
        {
            m_node = m_node->next;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            m_node = m_node->next;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_node == other.m_node; }
        bool operator!=(const const_iterator& other) const { return m_node != other.m_node; }

    private:
        friend class KVATPMessageList;
        explicit const_iterator(const KVSListNode<KVATPMessage*>* node) : m_node(node) {}
        const KVSListNode<KVATPMessage*>* m_node = nullptr;
    };
    const_iterator begin() const { return const_iterator(m_entries.head); }
    const_iterator end() const { return const_iterator(); }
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

    // Forgets the remembered position; every change of the entries does.
    void forgetPosition();

    KVATUString m_name;
    KVTPtrSlist<KVATPMessage> m_entries;
    // Where operator[] last stood: the node of entry m_cursorIndex, or null.
    const KVSListNode<KVATPMessage*>* m_cursor = nullptr;
    unsigned int m_cursorIndex = 0;
};
