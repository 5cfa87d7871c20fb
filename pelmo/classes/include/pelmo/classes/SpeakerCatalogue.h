#pragma once

// What the project does to its speakers when a new specifications library is put: each
// speaker drops its catalogue links, then is loaded again so that they are resolved against
// the new library.
#include "pelmo/classes/SpeakerInterfaces.h"

// Drops the model links of the speaker and of each of its configurations, writing each into
// the object store and marking it not loaded. The first failure is returned.
HRESULT ResetSpeakerCatalogLinks(ISpeakerEQ* speaker);

// Loads the speaker from the store when it is not loaded, then each of its configurations.
HRESULT LoadSpeakerFromStore(ISpeakerEQ* speaker);
