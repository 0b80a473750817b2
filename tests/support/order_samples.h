#pragma once
// The order that tests post, notify and decode: a buy (indicator 4) of 10
// "GB 5Y" at 99.25, every other member zero. A test sets the members its
// case needs after taking it; the texts it points to are literals, so the
// copy a test holds stays valid.

#include "api/ombx_api.h"

#include <cstring>

inline KVATI_ORDER_DESC OrderSample()
{
    KVATI_ORDER_DESC order;
    std::memset(&order, 0, sizeof order);
    order.instrument = "GB 5Y";
    order.price = 99.25;
    order.size = 10;
    order.indicator = 4;
    return order;
}
