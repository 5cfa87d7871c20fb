# The tests that start threads of their own, by test executable: they carry the CTest label
# "threads" (ctest -L threads), the quick ThreadSanitizer job. A pattern matches the
# discovered test name "Suite.Test", with the prefix and suffix of parameterised tests.
# A test that starts threads joins its executable's list here.
set(SORVAN_THREAD_TESTS_Corvel_tests
    "(LinkFixture|OldFirmwareLinkTest|LinkShutdownTest|LinkExitTest|LinkStartTest|LinkSendTest|LinkTestTransportTest|LinkWrapTest|UsbLinkTest|UsbLinkWithoutDeviceTest|SerialLinkTest|XmodemTest|OldXmodemTest|EscalationTest|RecoveryEscalationTest|CancelRunTest|ReceiveRetryTest|RefusedBulkTest)\\.")
set(SORVAN_THREAD_TESTS_Arbix_tests
    "MklLocks\\.TwoThreadsOnSharedBlocksInOppositeRoles|MklCriticalSection\\.(UnwindSectionRestoresHoldsAndReferences|ReleaseRacesWithAddRefSafely)")
set(SORVAN_THREAD_TESTS_sorvan_common_tests "CInstanceTest\\.ConcurrentAddRefReleaseDeletesExactlyOnce")
set(SORVAN_THREAD_TESTS_sorvan_win_tests
    "ThreadTest\\.|ThreadIdTest\\.|RegistryTest\\.ThreadsWritingOneKeyAllSurvive|NamedMutexTest\\.(IsReentrantPerThreadAndSharedByNameInTheProcess|InitialOwnershipAndDistinctNamesDoNotMix)|MutexAbandonTest\\.|EventTest\\.SetFromAnotherThreadEndsAnInfiniteWait|WaitForMultipleTest\\.AllWaitsForEveryObjectAndTakesThemTogether|CriticalSectionTest\\.|MutexTest\\.UnnamedMutexIsReentrantAndOwnedByOneThread|InterlockedTest\\.CountsFromManyThreadsAndReturnsWindowsValues|SettingsFileTest\\.ABatchSavesItsValuesInOneReplacement")
set(SORVAN_THREAD_TESTS_sorvan_com_tests
    "ComInitialize\\.CountsPerThread|ErrorInfo\\.EachThreadHasItsOwn|ConnectionPointTest\\.AdviseAndUnadviseFromOtherThreadsDuringDelivery|ReferenceCounts\\.AreExactUnderConcurrentUse")
set(SORVAN_THREAD_TESTS_sorvan_mathkernel_tests
    "RealFft\\.WorksOnUnalignedBuffersAndFromManyThreads|Fft\\.PlansServeManyThreadsAndRefuseEmptyLengths|FftPlanCache\\.(APlanEvictedWhileAThreadStillHasItStaysValidForThatThread|ThreadsTransformRightWhileOthersEvictThePlansTheyRun)")
set(SORVAN_THREAD_TESTS_sorvan_numrt_tests
    "Errors\\.(WarningStateIsPerThread|HelperThreadsHoldTheirMessagesForTheCaller)|Fft\\.ThreadsShareThePlansAndGetTheSameResults")
set(SORVAN_THREAD_TESTS_Pelmo_base_tests
    "LiveObject\\.CountStaysExactAcrossThreadsAndFinalReleaseRunsOnce|DataLockEvents\\.(AThreadsQueueGoesWithItsEnd|ExceptionLeavingAMethodStillDeliversAndUnlocks|ThreadsStartedEarlierQueueAndLockLikeAnyOther)")
set(SORVAN_THREAD_TESTS_Pelmo_tree_tests "Threads\\.ModifyAndSaveWhileAnotherThreadEnumerates")
set(SORVAN_THREAD_TESTS_ext_tests "Mavric\\.DirectSetHammeredWhileAnotherThreadReads")
set(SORVAN_THREAD_TESTS_Rindle_tests "Cancellation\\.DirectSetWhileTheLibraryPolls")
# The workers' base and the workers themselves; the group-delay search, which tries its next
# delays on helper threads of its own.
set(SORVAN_THREAD_TESTS_halvane_shell_tests
    "ThreadTest\\.|NumericLock\\.(AnotherThreadWaitsWhileItIsHeld|OneHolderOnTwoThreadsCountsEveryEntryAndLeave)|MklCube\\.DimensionOrderAndReferenceCount")
set(SORVAN_THREAD_TESTS_halvane_workspace_tests "ViewerWorker\\.SmoothsWithRindleOnItsThread")
set(SORVAN_THREAD_TESTS_halvane_design_tests
    "RoomProcess\\.AnalysesOnItsThread|SpeakerDesign\\.(AFullDesignPostsEachStageAndDesignsEverySpeakersFilters|EveryDriverKeepsItsIdentityThroughTheAlignment|ACancelDuringGddesireGivesNoCorrectionsAndNoError)")
# The correction wizard follows a design worker running on its own thread.
set(SORVAN_THREAD_TESTS_halvane_design_ui_tests "(CorrectionWizard|Results/CorrectionWizardFlags)\\.")
set(SORVAN_THREAD_TESTS_halvane_measure_tests "(MeasureProcessTest|SpkrMeasureWizTest|SpkrMeasureRunTest|RoomMeasureRunTest|VerifyRunTest|VerifyDesignTest)\\.")
set(SORVAN_THREAD_TESTS_RindleGdesign_tests
    "(Gddesire|GddesireAssembled)\\.CancelFlagSetByAnotherThread|Gddesire\\.TrialsAheadGiveTheDesignAndMessagesOfOneTrialAtATime|GddesireAssembled\\.AcceptedCorrectionMeetsTheLimitsItReports")
