% Reference values for minphase and makeimpulse, their steps transliterated with Octave's
% hilbert (signal package) and pchip interpolation ("cubic"). Run from this folder
% (octave-cli makeimpulse.m); writes ../data/makeimpulse.txt. The tests rebuild the inputs
% from the same closed forms.
pkg load signal
1;
function put(fid, name, a)
  fprintf(fid, '%s %d %d\n', name, rows(a), columns(a));
  fprintf(fid, '%.17g\n', a(:));
end
function Ymp = minphase_mag(Y, N)
  Y(Y == 0) = eps;
  Ymp = real(ifft(exp(conj(hilbert(log(Y))))));
  Ymp = Ymp(1:N, :);
end
function [Ymp, Yap] = minphase_time(Y, N)
  Yfft = fft(Y, N);
  Yfft(Yfft == 0) = eps;
  HYfft = hilbert(log(abs(Yfft)));
  Ymp = real(ifft(exp(conj(HYfft)), N));
  Yap = real(ifft(exp(i * (angle(Yfft) + imag(HYfft))), N));
  Yap = Yap(1:length(Y), :);
  Ymp = Ymp(1:length(Y), :);
end
function y = makeimpulse_ref(Sf, Smag, Sph, MAX_SRATE, N)
  Smag = 10 .^ (Smag / 20);
  xi = linspace(0, MAX_SRATE / 2, max(2 * N, length(Sf)));
  M = length(xi);
  if isempty(Sph)
    amp_in = interp1(Sf, Smag, xi, 'pchip', 'extrap');
    y = minphase_mag([amp_in, amp_in(end - 1:-1:2)].', 2 * M - 2);
  else
    Sph = Sph * pi / 180;
    amp_in2 = interp1(Sf, Smag, xi, 'pchip', 'extrap');
    amp_in3 = interp1(Sf, unwrap(Sph(:)), xi, 'pchip', 'extrap');
    amp_in3 = amp_in3 + linspace(0, -1570.7963267948965, M);
    amp_in = amp_in2 .* exp(i * amp_in3);
    y = real(ifft([amp_in, conj(amp_in(end - 1:-1:2))]));
  end
  y = y(1:N); y = y(:);
end

fid = fopen('../data/makeimpulse.txt', 'w');
% Two magnitude spectra over a circle of 64 bins.
k = (0:63)';
Y = [1 + 0.5 * cos(2 * pi * k / 64), 2 + sin(2 * pi * 3 * k / 64) .^ 2];
put(fid, 'mag_two_columns', minphase_mag(Y, 40));
% Two mixed-phase impulse responses of 32 samples.
n = (0:31)';
h = [exp(-n / 4) .* cos(0.9 * n), (n == 3) + 0.5 * (n == 0) - 0.25 * (n == 10)];
[Ymp, Yap] = minphase_time(h, 512);
put(fid, 'time_mp', Ymp);
put(fid, 'time_ap', Yap);
% A table of 200 points from 10 Hz to 22 kHz: a bass roll-off and a bump near 3 kHz, and the
% phase of a 12-sample delay at 48 kHz plus a slow turn.
Sf = logspace(1, log10(22000), 200)';
Smag = -12 * exp(-Sf / 60) + 4 * exp(-((log10(Sf) - log10(3000)) / 0.1) .^ 2);
Sph = -360 * Sf * 12 / 48000 + 30 * sin(Sf / 5000);
put(fid, 'table_nophase', makeimpulse_ref(Sf, Smag, [], 48000, 1024));
put(fid, 'table_phase', makeimpulse_ref(Sf, Smag, Sph, 48000, 1024));
% A table longer than 2 N sets the grid to its own length.
put(fid, 'long_table', makeimpulse_ref(Sf, Smag, [], 48000, 64));
fclose(fid);
