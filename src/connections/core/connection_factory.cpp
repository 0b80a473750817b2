// The connections' classes as the factory the logins use
// (engine/logins/trading_connection.h).
#include "connections/core/connection_full.h"
#include "engine/logins/trading_connection.h"

namespace {

class StandardConnectionFactory : public KVATIConnectionFactory {
public:
    std::shared_ptr<KVATILoginConnection> NewConnection(KVATIManager* manager, KVATIUserSession* login,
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

const KVATIConnectionFactory& KVATIConnectionFactory::Standard()
{
    static const StandardConnectionFactory factory;
    return factory;
}
