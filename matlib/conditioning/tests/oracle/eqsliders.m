% Reference values for EqSliders with the program's option strings, from the step-by-step
% transliteration in eqsliders_steps.m. Run from this folder (octave-cli eqsliders.m); writes
% ../data/eqsliders.txt, inputs included.
pkg load signal
source('paraeq_sections.m');
source('eqsliders_steps.m');
function put(fid, name, a)
  fprintf(fid, '%s %d %d\n', name, rows(a), columns(a));
  fprintf(fid, '%.17g\n', a(:));
end
% Two impulse responses at 48 kHz: a decaying band-limited pulse coloured by known bands.
n = 1024;
x = [1; zeros(n - 1, 1)];
[b1, a1] = paraeq_ref([300 1500 6000] / 24000, [2 1.5 3], [6 -5 4]);
[b2, a2] = paraeq_ref([200 2500 8000] / 24000, [1 2 2], [-4 3 5]);
[bl, al] = paraeq_ref(0.9, 1, -20, 0, 'hpf');
Y = [filter(b1, a1, filter(bl, al, x)), 0.8 * filter(b2, a2, filter(bl, al, x))];
fid = fopen('../data/eqsliders.txt', 'w');
put(fid, 'Y', Y);
[Gs, Xs, Qs, yi] = eqsliders_ref(Y, 8, [1 2], 100, 10000, 6, 12, 'paraeq;time');
put(fid, 'paraeq_time_Gs', Gs); put(fid, 'paraeq_time_Xs', Xs);
put(fid, 'paraeq_time_Qs', Qs); put(fid, 'paraeq_time_yi', yi);
[Gs, Xs, Qs, yi] = eqsliders_ref(Y, 8, [1 2], 100, 10000, 6, 12, ...
                                 'paraeq;experimental;common;time');
put(fid, 'experimental_Gs', Gs); put(fid, 'experimental_Xs', Xs);
put(fid, 'experimental_Qs', Qs); put(fid, 'experimental_yi', yi);
% The raised-cosine basis on a dB response over a linear axis 1 ... 200.
k = (1:200)';
Ydb = 3 * sin(k / 15) - 2 * cos(k / 40);
[Gs, Xs, Qs, yi] = eqsliders_ref(Ydb, 6, [], 1, 200, 12, 12, '');
put(fid, 'cosine_Gs', Gs); put(fid, 'cosine_Xs', Xs);
put(fid, 'cosine_Qs', Qs); put(fid, 'cosine_yi', yi);
fclose(fid);
