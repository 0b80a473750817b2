struct KVFixtureFactory {
    static int Standard();
};

// Down, inside the connections: the inbound handler calls the factory.
int KVFixtureInboundRoute() { return KVFixtureFactory::Standard(); }
