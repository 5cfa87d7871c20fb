% Reference values for PARAEQ: a three-band cascade through Octave's sos2tf and the windowed
% FIR form of the same bands. Run from this folder (octave-cli paraeq.m); writes
% ../data/paraeq.txt.
pkg load signal
source('paraeq_sections.m');
function put(fid, name, a)
  fprintf(fid, '%s %d %d\n', name, rows(a), columns(a));
  fprintf(fid, '%.17g\n', a(:));
end
Fc = [0.05 0.3 0.7]; Q = [1 2 4]; G = [5 -8 3];
fid = fopen('../data/paraeq.txt', 'w');
[b, a] = paraeq_ref(Fc, Q, G);
put(fid, 'cascade_b', b);
put(fid, 'cascade_a', a);
[h, first] = paraeq_ref(Fc, Q, G, 1024);
put(fid, 'fir_h', h);
put(fid, 'fir_first', first);
fclose(fid);
