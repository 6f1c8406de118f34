# An independent reader of production template files: lists every storage
# and stream, decodes the entry records of each "OptionsInfoList" and the
# fields of each options record that the produce wizard relies on.
import struct
import sys

try:
    import olefile
except ImportError:
    print('no olefile')
    sys.exit(0)


def text(data):
    return data.decode('utf-16-le').split('\0', 1)[0]


ole = olefile.OleFileIO(sys.argv[1])
for entry in sorted(ole.listdir(streams=True, storages=True)):
    path = '/'.join(entry)
    if ole.get_type(entry) != olefile.STGTY_STREAM:
        print('storage', path)
        continue
    data = ole.openstream(entry).read()
    if entry[-1] == 'OptionsInfoList':
        for at in range(0, len(data) - len(data) % 1362, 1362):
            record = data[at:at + 1362]
            (lead,) = struct.unpack_from('<I', record, 0)
            (list_type,) = struct.unpack_from('<i', record, 16)
            (subtype,) = struct.unpack_from('<i', record, 1358)
            print('entry', path, lead, list_type, subtype, text(record[24:152]), text(record[1200:1280]),
                  text(record[1284:1346]))
    elif entry[0] == 'ProdOptionsStorage':
        (lead,) = struct.unpack_from('<I', data, 0)
        block = data[48:48 + 768]
        output_type, width, height = struct.unpack_from('<iii', block, 520)
        handler = block[544:548].decode('latin-1')
        print('options', entry[-1], lead + 4 == len(data), output_type, '%dx%d' % (width, height), handler)
