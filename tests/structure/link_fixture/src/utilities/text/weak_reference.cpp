// Up, through a weak reference: the application defines the function.
extern void KVFixtureApplicationHook() __attribute__((weak));

void KVFixtureText()
{
    if (KVFixtureApplicationHook)
        KVFixtureApplicationHook();
}
