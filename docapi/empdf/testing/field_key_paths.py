# Test support only: every widget of a PDF's pages in page and /Annots order
# ("walk", object number, 0 for a direct one); for the first 12, key
# paths of up to three components below the widget, ten inherited keys and
# three catalog paths, each with pikepdf's view of what it designates:
# object number, inherit flag, path, kind (the store's numbering), value
# (integers as text, reals by repr, names and strings as hex of their
# UTF-8; "binary" and "utf8" for strings that are no PDFDocEncoding or
# UTF-16 text), count (entries or elements) and the sorted keys of a dictionary,
# tab-separated. Run with: python3 field_key_paths.py FILE
import pikepdf, sys
from decimal import Decimal
p = pikepdf.open(sys.argv[1])
root = p.Root
form = root.get('/AcroForm')
if not isinstance(form, pikepdf.Dictionary): form = None
def kind(o):
    if o is None: return 0
    if isinstance(o, (pikepdf.Dictionary, pikepdf.Stream)): return 7
    if isinstance(o, pikepdf.Array): return 6
    if isinstance(o, pikepdf.Name): return 4
    if isinstance(o, pikepdf.String): return 5
    if isinstance(o, bool): return 1
    if isinstance(o, int): return 2 if -2**31 <= o < 2**31 else 9
    if isinstance(o, Decimal): return 3
    if isinstance(o, pikepdf.Object) and o._type_code == pikepdf.ObjectType.null: return 0
    return -1
def text(o):
    k = kind(o)
    if k == 2 or k == 9: return str(o)
    if k == 3: return repr(float(o))
    if k == 1: return '1' if o else '0'
    if k == 4: return str(o)[1:].encode('utf-8', 'surrogateescape').hex()
    if k == 5:
        raw = bytes(o)
        # Binary strings (signature contents and the like) are not text;
        # UTF-8 text strings (EF BB BF first) are read by other rules.
        if raw.startswith(b'\xef\xbb\xbf'): return 'utf8'
        if not raw.startswith(b'\xfe\xff') and any(b < 0x20 and b not in (9, 10, 13) for b in raw):
            return 'binary'
        return str(o).encode('utf-8', 'surrogateescape').hex()
    return '-'
def count(o):
    k = kind(o)
    if k == 7: return len(o.keys())
    if k == 6: return len(o)
    return 0
def keys(o):
    return (','.join(sorted(k[1:] for k in o.keys())) or '-') if kind(o) == 7 else '-'
def get(o, comp):
    if kind(o) == 7:
        return o.get('/' + comp)
    if kind(o) == 6:
        i = int(comp)
        return o[i] if i < len(o) else None
    return None
def emit(num, inherit, path, o):
    print('\t'.join([str(num), str(inherit), path, str(kind(o)), text(o), str(count(o)), keys(o)]))
def paths(o, prefix, depth, out):
    if depth == 3: return
    k = kind(o)
    comps = []
    if k == 7: comps = [c[1:] for c in list(o.keys())[:12]]
    elif k == 6: comps = [str(i) for i in range(min(len(o), 3) )] + [str(len(o))]
    for c in comps:
        if not c or any(ch in c for ch in ' /\\'): continue
        path = (prefix + ' /' + c) if prefix else c
        # pikepdf pushes the page tree's inherited attributes down to the
        # pages when it opens a file: its page tree nodes are not the file's.
        if path == 'P /Parent': continue
        v = get(o, c)
        out.append((path, v))
        if c not in ('P', 'Parent') or depth == 0:
            paths(v, path, depth + 1, out)
n = 0
seen = set()
# The page tree walked by hand: pikepdf's own page list pushes inherited
# attributes down to the pages, which changes the tree it would report.
def page_objects(node, visited):
    if not isinstance(node, pikepdf.Dictionary) or node.objgen in visited or len(visited) > 100000: return
    if node.is_indirect: visited.add(node.objgen)
    kids = node.get('/Kids')
    if node.get('/Type') == '/Pages' and isinstance(kids, pikepdf.Array):
        for kid in kids: yield from page_objects(kid, visited)
    else:
        yield node
for page in page_objects(root.get('/Pages'), set()):
    for a in page.get('/Annots', []) or []:
        if not isinstance(a, pikepdf.Dictionary) or a.get('/Subtype') != '/Widget': continue
        # Every widget in page and /Annots order, as the next walk must visit them.
        print('walk\t%d' % (a.objgen[0] if a.is_indirect else 0))
        if not a.is_indirect: continue
        num = a.objgen[0]
        if num in seen or a.objgen[1] != 0: continue
        seen.add(num)
        n += 1
        if n > 12: continue
        out = []
        paths(a, '', 0, out)
        for path, v in out[:80]: emit(num, 0, path, v)
        chain = [a]
        while len(chain) < 50:
            par = chain[-1].get('/Parent')
            if not isinstance(par, pikepdf.Dictionary): break
            chain.append(par)
        if form is not None: chain.append(form)
        for key in ['FT', 'Ff', 'V', 'DA', 'Q', 'DR', 'T', 'TU', 'MaxLen', 'Opt']:
            v = None
            for d in chain:
                if kind(d.get('/' + key)) > 0:
                    v = d.get('/' + key); break
            emit(num, 1, key, v)
        for path in ['/Catalog /AcroForm /DA', '/Catalog /AcroForm /Fields', '/Catalog /Pages /Count']:
            v = root
            for c in path.split(' /')[1:]:
                v = get(v, c)
            emit(num, 0, path, v)
