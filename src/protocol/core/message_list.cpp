/*
 * Keeps owned messages in a linked list and deep-copies them through their own Clone. Copying,
 * assignment and insertion by reference all pass through appendClone, while insertion by pointer
 * takes the object itself. Indexed reads share a remembered node, which these paths reset when
 * they change the entries.
 */
#include "protocol/core/message_list.h"

#include "protocol/core/protocol_message.h"
#include "utilities/errors/errors.h"

#include <new>

namespace {

const char kBoundsText[] = "message list index out of bounds";

void ReportCloneFailure(const KVATPMessage& m)
{
    KVATUException::Report(KVATP_ERR_MESSAGE_CREATE, KVATUErr::ERROR,
                           KVATUErrStr("KVATPMessageList : failed to clone message of type ") +
                               static_cast<unsigned int>(m.GetType()));
}

}  // namespace

KVATPMessageList::BoundsError::BoundsError() : KVATUXmsg(kBoundsText, true) {}

KVATPMessageList::KVATPMessageList(const char* name) : m_name(name != nullptr ? name : "") {}

KVATPMessageList::KVATPMessageList(const KVATPMessageList& other) : m_name(other.m_name) { appendClones(other); }

KVATPMessageList& KVATPMessageList::operator=(const KVATPMessageList& other)
{
    // Without this test, self-assignment would destroy the messages before they could be cloned.
    if (this == &other)
        return *this;
    m_name = other.m_name;
    // The cursor points into the nodes about to be deleted, so it is dropped first.
    forgetPosition();
    m_entries.clearAndDestroy();
    appendClones(other);
    return *this;
}

KVATPMessageList::~KVATPMessageList() = default;

void KVATPMessageList::appendClones(const KVATPMessageList& other)
{
    for (const KVSListNode<KVATPMessage*>* node = other.m_entries.head; node != nullptr; node = node->next) {
        if (node->value != nullptr)
            appendClone(*node->value);
    }
}

void KVATPMessageList::insert(const KVATPMessage& m) { appendClone(m); }

void KVATPMessageList::appendClone(const KVATPMessage& m)
{
    KVTPtrHolder<KVATPMessage> copy(m.Clone());
    if (copy.get() == nullptr) {
        ReportCloneFailure(m);
        return;
    }
    m_entries.append(copy.get());
    // Released only after the append, so the holder still owns the clone if append throws.
    copy.release();
    forgetPosition();
}

void KVATPMessageList::insert(KVATPMessage* m)
{
    if (m != nullptr) {
        m_entries.append(m);
        forgetPosition();
    }
}

void KVATPMessageList::forgetPosition()
{
    m_cursor = nullptr;
    m_cursorIndex = 0;
}

KVATPMessageList* KVATPMessageList::clone()
{
    try {
        return new KVATPMessageList(*this);
    } catch (const std::bad_alloc&) {
        // Only memory shortage becomes null; any other exception reaches the caller.
        return nullptr;
    }
}

unsigned int KVATPMessageList::entries() const { return m_entries.count; }

KVATPMessage* KVATPMessageList::operator[](unsigned int i)
{
    if (i >= m_entries.count)
        throw BoundsError();
    // From the remembered position when i lies at or after it, else from the head.
    const KVSListNode<KVATPMessage*>* node = m_entries.head;
    unsigned int at = 0;
    // After a read of entry 3, entry 5 takes two steps from the cursor; entry 2 lies behind it and
    // takes two from the head.
    if (m_cursor != nullptr && m_cursorIndex <= i) {
        node = m_cursor;
        at = m_cursorIndex;
    }
    for (; at < i; ++at)
        node = node->next;
    m_cursor = node;
    m_cursorIndex = i;
    return node->value;
}

bool KVATPMessageList::operator==(const KVATPMessageList& other) const { return m_name == other.m_name; }
