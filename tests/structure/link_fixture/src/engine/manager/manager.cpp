int KVFixtureLogin();

// Down, inside the engine: the manager calls the login.
int KVFixtureManagerPost() { return KVFixtureLogin(); }
