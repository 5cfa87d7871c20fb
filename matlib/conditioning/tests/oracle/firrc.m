% Reference values for firrc, its steps transliterated. Run from this folder
% (octave-cli firrc.m); writes ../data/firrc.txt.
1;
function put(fid, name, a)
  fprintf(fid, '%s %d %d\n', name, rows(a), columns(a));
  fprintf(fid, '%.17g\n', a(:));
end
function b = firrc_ref(nb, Fs, Qs, Gs, gd)
  c = size(Fs, 2); N = length(Fs);
  nfft = 2 ^ (nextpow2(nb) + 1); frlog = zeros(1, nfft); freqbin = 2 / nfft;
  for i = 1:N
    alpha = 0.5 * (1 / Qs(i) + sqrt(1 / Qs(i) ^ 2 + 4));
    iMin = min(fix(Fs(i) / alpha ^ 2 / freqbin) + 1, nb);
    iMax = min(fix(Fs(i) * alpha ^ 2 / freqbin) - 1, nb);
    K = log10(Fs(i) / freqbin); A = pi / (2 * log10(alpha));
    bandfilt = zeros(1, nfft);
    k = iMin:iMax;
    bandfilt(k) = (1 + cos(A * (K - log10(k)))) / 2;
    frlog = frlog + Gs(i) * bandfilt;
  end
  frlog(nfft / 2 + 2:nfft) = frlog(nfft / 2:-1:2);
  frlog = log(10) * frlog / 20;
  win = zeros(1, nfft);
  win(nfft - gd:nfft) = 1 - cos((0:gd) * pi / (2 * gd));
  win(1:gd) = 1 - cos((gd:2 * gd - 1) * pi / (2 * gd));
  win(gd:nfft / 2 + gd) = 1 + cos((0:nfft / 2) * pi / (nfft / 2));
  frlog = conj(ifft(win .* fft(frlog)));
  fr = exp(frlog);
  s = (-1) .^ (0:nfft - 1);
  b = real(ifft(s .* fr));
  b = b(nfft / 2 - gd + 1:nfft / 2 - gd + nb);
  if c == 1, b = b(:); end
end
fid = fopen('../data/firrc.txt', 'w');
put(fid, 'one_band', firrc_ref(1024, 0.1, sqrt(2), 6, 100));
put(fid, 'three_bands_row', firrc_ref(256, [0.02 0.2 0.6], [1 3 0.5], [-6 4 9], 64));
put(fid, 'column_bands', firrc_ref(1000, [0.05; 0.3], [2; 5], [3; -10], 512));
put(fid, 'small_delay', firrc_ref(100, 0.3, 1, -5, 1));
fclose(fid);
