// The store tests' fault-injecting file layer, compiled into these tests too.
#include "../store/FaultyFileSystem.cpp"
