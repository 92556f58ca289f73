#include "Talvex.h"

// Loading the library constructs this object, which registers the factory with the framework.
extern "C" {
TalvexFactory TalvexFactoryInitializer;
}
