% write_arrays(file, name1, value1, name2, value2, ...)
% Writes named numeric arrays as text: a line "name rows cols iscomplex", then the real parts
% in column order, then (when complex) the imaginary parts, one value per line in %.17g.
function write_arrays(file, varargin)
  fid = fopen(file, 'w');
  for k = 1:2:numel(varargin)
    name = varargin{k};
    v = double(varargin{k + 1});
    c = ~isreal(v);
    fprintf(fid, '%s %d %d %d\n', name, rows(v), columns(v), c);
    fprintf(fid, '%.17g\n', real(v(:)));
    if c
      fprintf(fid, '%.17g\n', imag(v(:)));
    end
  end
  fclose(fid);
end
