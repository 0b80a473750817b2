struct KVFixtureFactory {
    static int Standard();
};

int KVFixtureLogin();

// Down: the connections call the engine.
int KVFixtureFactory::Standard() { return 3; }
int KVFixtureConnect() { return KVFixtureLogin(); }
