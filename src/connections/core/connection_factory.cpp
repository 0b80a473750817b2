/*
 * Gives logins their broker connections through the abstract factory type, so the calling code
 * needs no knowledge of the concrete class. The implementation keeps no state, sits in an unnamed
 * namespace and is reached through one accessor.
 */
#include "connections/core/connection_factory.h"

#include "connections/core/connection_full.h"

namespace {

class StandardConnectionFactory : public KVATIConnectionFactory {
public:
    std::shared_ptr<KVATILoginConnection> NewConnection(KVATILoginHost* manager, KVATIUserSession* login,
                                                        const KVATIUserSessionInfo& userInfo,
                                                        const KVATITradingSessionInfo& tradingInfo,
                                                        KVATITradingSystemMarketData* marketData,
                                                        KVATIUserIdCache* userIdCache) const override
    {
        return std::shared_ptr<KVATILoginConnection>(
            new KVATIConnectionFull(manager, login, userInfo, tradingInfo, marketData, userIdCache));
    }
};

}  // namespace

const KVATIConnectionFactory& KVATIStandardConnectionFactory()
{
    // A function-local static is built once even when several threads make the first call
    // together.
    static const StandardConnectionFactory factory;
    return factory;
}
