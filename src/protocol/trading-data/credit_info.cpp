/*
 * Carries three credit figures between the object, its descriptor struct and one nested field;
 * reading goes by id and takes the figures in any order, while writing keeps a fixed one.
 */
#include "protocol/trading-data/credit_info.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/wire/byte_stream.h"

void KVATPCreditInfo::fill(KVATI_CREDIT_STATUS_DESC& out) const
{
    out.initialCredit = m_initial;
    out.currentCredit = m_current;
    out.lowCredit = m_low;
}

bool KVATPCreditInfo::decode(const KVATPField& f)
{
    if (f.Id() != FX_CREDIT_STATUS)
        return false;
    KVATPKeptBytes keep;  // only numbers are kept from the list
    // If a figure occurs twice, the later one stays.
    return KVATPForEachListField(f, keep, [this](const KVATPField& g) {
        if (g.Id() == INITIAL_CREDIT)
            m_initial = KVATPReadDecimal(g);
        else if (g.Id() == CURRENT_CREDIT)
            m_current = KVATPReadDecimal(g);
        else if (g.Id() == LOW_CREDIT)
            m_low = KVATPReadDecimal(g);
    });
}

void KVATPCreditInfo::pack(KVATUByteStream& s) const
{
    // Built apart from s, so a NaN that throws in one of the figures leaves s unchanged.
    KVATUByteStream nested;
    KVATPField::Decimal(INITIAL_CREDIT, m_initial) >> nested;
    KVATPField::Decimal(CURRENT_CREDIT, m_current) >> nested;
    KVATPField::Decimal(LOW_CREDIT, m_low) >> nested;
    KVATPField(FX_CREDIT_STATUS, nested, KVATUField::NotCompressed) >> s;
}
