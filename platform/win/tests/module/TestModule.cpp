// A plug-in for the module-loading tests.
extern "C" __attribute__((visibility("default"))) int SorvanTestModuleAnswer(int question)
{
    return question * 2 + 1;
}
