#pragma once

// The project page of the speaker measurement wizard without its window: what becomes of the
// sheet's configuration sub-document once a project is chosen.
class CDocument;

class CSpkrMeasureWizPrjModel
{
public:
    struct CfgDocAction
    {
        // Close the sheet's own sub-document through the previous project's document.
        bool closeOwned = false;
        // Make a new one over a new "Temp Kwt" configuration.
        bool make = false;
    };

    // After Next chose `chosen`, having chosen `previous` before (null the first time). The
    // sheet's own sub-document goes when another project is chosen; a sheet without one gets
    // one.
    static CfgDocAction AfterNext(const CDocument* previous, const CDocument* chosen,
                                  bool hasCfgDoc, bool ownsCfgDoc);
};
