struct KVFixtureFactory {
    static int Standard();
};

int KVFixtureLogin();
// Across the connections' folders, which count as one rank: allowed.
int KVFixtureInboundRoute();

// Down: the connections call the engine.
int KVFixtureFactory::Standard() { return 3; }
int KVFixtureConnect() { return KVFixtureLogin() + KVFixtureInboundRoute(); }
