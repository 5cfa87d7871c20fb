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
    "ThreadTest\\.|ThreadIdTest\\.|RegistryTest\\.ThreadsWritingOneKeyAllSurvive|NamedMutexTest\\.(IsReentrantPerThreadAndSharedByNameInTheProcess|InitialOwnershipAndDistinctNamesDoNotMix)|MutexAbandonTest\\.|EventTest\\.SetFromAnotherThreadEndsAnInfiniteWait|WaitForMultipleTest\\.AllWaitsForEveryObjectAndTakesThemTogether|CriticalSectionTest\\.|MutexTest\\.UnnamedMutexIsReentrantAndOwnedByOneThread|InterlockedTest\\.CountsFromManyThreadsAndReturnsWindowsValues")
set(SORVAN_THREAD_TESTS_sorvan_com_tests
    "ComInitialize\\.CountsPerThread|ErrorInfo\\.EachThreadHasItsOwn|ConnectionPointTest\\.AdviseAndUnadviseFromOtherThreadsDuringDelivery|ReferenceCounts\\.AreExactUnderConcurrentUse")
set(SORVAN_THREAD_TESTS_sorvan_mathkernel_tests "RealFft\\.WorksOnUnalignedBuffersAndFromManyThreads")
set(SORVAN_THREAD_TESTS_sorvan_numrt_tests
    "Errors\\.WarningStateIsPerThread|Fft\\.ThreadsShareThePlansAndGetTheSameResults")
set(SORVAN_THREAD_TESTS_Pelmo_base_tests
    "LiveObject\\.CountStaysExactAcrossThreadsAndFinalReleaseRunsOnce|DataLockEvents\\.(AThreadsQueueGoesWithItsEnd|ExceptionLeavingAMethodStillDeliversAndUnlocks|ThreadsStartedEarlierQueueAndLockLikeAnyOther)")
set(SORVAN_THREAD_TESTS_Pelmo_tree_tests "Threads\\.ModifyAndSaveWhileAnotherThreadEnumerates")
set(SORVAN_THREAD_TESTS_ext_tests "Mavric\\.DirectSetHammeredWhileAnotherThreadReads")
set(SORVAN_THREAD_TESTS_Rindle_tests "Cancellation\\.DirectSetWhileTheLibraryPolls")
