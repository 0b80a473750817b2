// In no folder of the order.
int KVFixtureOutside() { return 5; }
