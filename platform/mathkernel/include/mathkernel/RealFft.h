#pragma once

// Real-to-complex FFT of one length in the packed layout: a buffer of n + 2 doubles whose
// first n hold the samples. The forward transform (exponent sign -1, unscaled) replaces them by
// the real parts of bins 0 ... n/2 at positions 0 ... n/2 and the imaginary parts of bins
// 1 ... n/2 - 1 from position n/2 + 2 on. The inverse reads that layout (the spectrum taken as
// conjugate-symmetric) and writes the n real samples, scaled by 1/n, so that the inverse undoes
// the forward transform. One plan per length is made on first use and kept, under a lock;
// transforms themselves may run on several threads at once. n must be even and at least 2.
namespace mathkernel {

void RealForwardPacked(double* data, int n);
void RealInversePacked(double* data, int n);

} // namespace mathkernel
