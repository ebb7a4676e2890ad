// fontconfig keeps caches for the life of the process; they are not our leaks. (The
// suppression file of the test environment says the same, but the environment list does
// not reach tests discovered before they run, so the program carries its own copy.)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
