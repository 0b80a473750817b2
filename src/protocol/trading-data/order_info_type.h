#pragma once
// KVATPOrderInfoType: the base of the order-information wrappers, the typed
// product descriptions that an order, quote or RFQ may carry (FX trade, FX
// option trade, extended properties, repo, IRD and CDS trades). On the wire
// the type code travels as ORDER_INFO_TYPE and the struct's members follow it
// as fields of their own (or one nested field); a wrapper writes the members
// (serialise) and takes received fields into its struct (decode).
//
// A wrapper either owns its struct (allocated zeroed) or borrows the caller's;
// only an owned struct is freed. Decoded texts point into the message they
// came from, or into bytes the wrapper kept while decoding; deepCopyStrings
// makes them private copies (once) and freeStrings releases them (once; the
// destructor releases copies still held).
// duplicate() gives an owning copy whose texts still point where the
// source's do; after its deepCopyStrings nothing of it depends on the source.
//
// Wrappers are not synchronised: one thread at a time.

#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_fields.h"

#include <cstdint>
#include <memory>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPOrderInfoType : public KVATPFieldIds {
public:
    // A new wrapper owning a zeroed struct for the types 4, 6 and 10 to 17;
    // null for every other type. The caller deletes it.
    static KVATPOrderInfoType* create(unsigned int type);
    // A new wrapper of one of those types borrowing the caller's struct; null
    // for other types and for a null struct. The caller deletes it.
    static KVATPOrderInfoType* borrow(unsigned int type, void* desc);

    KVATPOrderInfoType& operator=(const KVATPOrderInfoType&) = delete;
    virtual ~KVATPOrderInfoType();

    // Writes the members as fields; never ORDER_INFO_TYPE itself.
    virtual void serialise(KVATUByteStream& s) const = 0;
    // Takes one received field; false (nothing changed) for a field of
    // another type.
    virtual bool decode(const KVATPField& f) = 0;
    // Releases the private text copies and kept bytes, then zeroes the struct.
    virtual void clear() = 0;
    // The interface struct, or null.
    virtual void* infoStruct();
    virtual void deepCopyStrings() = 0;
    virtual void freeStrings() = 0;
    // A new wrapper of the same type owning a byte copy of the struct.
    virtual KVATPOrderInfoType* duplicate() const = 0;

    unsigned int infoType() const { return m_infoType; }
    bool stringsCopied() const { return m_stringsCopied; }
    // ORDER_INFO_TYPE with the type code.
    void serialiseInfoType(KVATUByteStream& s) const;

protected:
    explicit KVATPOrderInfoType(unsigned int type) : m_infoType(type) {}
    // The type code; the copy's texts are not its own and it keeps no bytes.
    KVATPOrderInfoType(const KVATPOrderInfoType& other) : m_infoType(other.m_infoType) {}

    bool m_stringsCopied = false;
    unsigned int m_infoType;
    KVATPKeptBytes m_kept;  // inflated and deciphered bytes of decoded lists
};

// A wrapper whose members are given by one member table (Derived::Table()),
// written flat in row order and decoded by the family rule. Derived classes
// that nest their fields override serialise and decode.
template <class Derived, class Desc>
class KVATPTableInfoType : public KVATPOrderInfoType {
public:
    typedef Desc Struct;

    void serialise(KVATUByteStream& s) const override
    {
        if (const Desc* d = m_desc.get())
            KVATPPackMembers(s, d, Derived::Table());
    }
    bool decode(const KVATPField& f) override
    {
        return KVATPDecodeMember(f, &getStruct(), Derived::Table(), nullptr, m_stringsCopied);
    }
    void clear() override
    {
        freeStrings();
        m_kept.clear();
        m_desc.zero();
    }
    void* infoStruct() override { return m_desc.get(); }
    void deepCopyStrings() override
    {
        if (m_stringsCopied || m_desc.get() == nullptr)
            return;
        KVATPCopyMemberTexts(m_desc.get(), Derived::Table());
        m_stringsCopied = true;
    }
    void freeStrings() override
    {
        if (!m_stringsCopied)
            return;
        if (m_desc.get() != nullptr)
            KVATPFreeMemberTexts(m_desc.get(), Derived::Table());
        m_stringsCopied = false;
    }
    KVATPOrderInfoType* duplicate() const override { return new Derived(static_cast<const Derived&>(*this)); }

    // Copies the struct out (zeroes `out` when none is held).
    void fill(Desc& out) const { m_desc.fill(out); }
    // A copy of the struct from the C heap; the receiver frees it with free().
    Desc* cloneStruct() const { return m_desc.cloneStruct(); }
    Desc& getStruct() { return m_desc.getOrAllocate(); }
    bool ownsStruct() const { return m_desc.owns(); }

protected:
    explicit KVATPTableInfoType(unsigned int type) : KVATPOrderInfoType(type) {}
    KVATPTableInfoType(unsigned int type, Desc& borrowed) : KVATPOrderInfoType(type), m_desc(borrowed) {}
    // An owned byte copy; the texts still point where the source's do.
    KVATPTableInfoType(const KVATPTableInfoType& other) : KVATPOrderInfoType(other), m_desc(other.m_desc) {}
    // Releases text copies left behind (a subclass with texts of its own
    // releases those in its destructor), then an owned struct.
    ~KVATPTableInfoType() override { KVATPTableInfoType::freeStrings(); }

    // The struct for the accessors, which read and write it directly.
    Desc& desc() const { return *m_desc.get(); }

    KVATPDescStorage<Desc> m_desc;
};

// A table wrapper whose members travel inside one nested list: written as
// the list `ListId`; received either as that list (refused unless it is a
// list; true whatever its inner fields) or as bare member fields, or, with
// `AnyListId`, as a list of any id only (false when an inner id has no
// member, the others stored all the same).
template <class Derived, class Desc, uint16_t ListId, bool AnyListId>
class KVATPNestedInfoType : public KVATPTableInfoType<Derived, Desc> {
public:
    void serialise(KVATUByteStream& s) const override
    {
        if (const Desc* d = this->m_desc.get())
            KVATPPackNestedMembers(s, ListId, d, Derived::Table());
    }
    bool decode(const KVATPField& f) override
    {
        Desc& d = this->getStruct();
        if (AnyListId || f.Id() == ListId) {
            if (f.Type() != KVATUField::ByteStream)
                return false;
            const bool all =
                KVATPDecodeNestedMembers(f, &d, Derived::Table(), this->m_kept, nullptr, this->m_stringsCopied);
            return AnyListId ? all : true;
        }
        return KVATPDecodeMember(f, &d, Derived::Table(), nullptr, this->m_stringsCopied);
    }

protected:
    using KVATPTableInfoType<Derived, Desc>::KVATPTableInfoType;
    KVATPNestedInfoType(const KVATPNestedInfoType& other) : KVATPTableInfoType<Derived, Desc>(other) {}
    ~KVATPNestedInfoType() override = default;
};

// Getter and setter of one member, named as the member.
#define KVATP_DESC_ACCESSOR(Type, name)                                                                                \
    Type name() const { return desc().name; }                                                                          \
    void name(Type v) { desc().name = v; }

// Holds an object it owns, created (default-constructed) on first access.
template <class T>
class KVATPLazyHolder {
public:
    KVATPLazyHolder() = default;
    KVATPLazyHolder(const KVATPLazyHolder&) = delete;
    KVATPLazyHolder& operator=(const KVATPLazyHolder&) = delete;

    T& get() const
    {
        if (!m_object)
            m_object.reset(new T());
        return *m_object;
    }
    T* peek() const { return m_object.get(); }

private:
    mutable std::unique_ptr<T> m_object;
};
