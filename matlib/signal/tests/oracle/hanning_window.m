% Reference values for the Hann window. Run from this folder (octave-cli hanning_window.m);
% writes ../data/hanning.txt. Octave's hanning(n) keeps zero end points; the window without
% them is the inside of Octave's window of n + 2 points. The periodic window is Octave's own.
fid = fopen('../data/hanning.txt', 'w');
for n = [2 3 4 5 10 11 64 255]
  w = hanning(n + 2);
  w = w(2:end - 1);
  fprintf(fid, 'symmetric_%d %d %d\n', n, rows(w), columns(w));
  fprintf(fid, '%.17g\n', w);
end
for n = [2 3 8 9]
  w = hanning(n, 'periodic');
  fprintf(fid, 'periodic_%d %d %d\n', n, rows(w), columns(w));
  fprintf(fid, '%.17g\n', w);
end
fclose(fid);
