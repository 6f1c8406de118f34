# An independent reader of capture template files: lists every storage and
# stream, decodes the 1500-byte entry records of each "VideoInfoList" and
# "AudioInfoList", and the fields of each settings stream that a capture
# takes from it.
import struct
import sys

try:
    import olefile
except ImportError:
    print('no olefile')
    sys.exit(0)

RECORD = 1500


def text(data):
    return data.decode('utf-16-le').split('\0', 1)[0]


def fourcc(value):
    return ''.join(chr((value >> shift) & 0xFF) for shift in (0, 8, 16, 24))


def media_type(data, at):
    """The subtype's first word and the format block of a media type record."""
    (cb_format,) = struct.unpack_from('<I', data, at + 80)
    (subtype,) = struct.unpack_from('<I', data, at + 8 + 16)
    return subtype, data[at + 84:at + 84 + cb_format], at + 84 + cb_format


def settings(name, data):
    (lead,) = struct.unpack_from('<I', data, 0)
    whole = lead + 4 == len(data)
    if name[0] == 'AudioStorage':
        (kind,) = struct.unpack_from('<I', data, 8)
        tag, channels, rate, _, align, bits = struct.unpack_from('<HHIIHH', data, 92)
        return 'audio %s kind=%d tag=%d %d Hz %d bits %d channels align %d' % (
            whole, kind, tag, rate, bits, channels, align)
    (kind,) = struct.unpack_from('<I', data, 8)
    fields = 6 if kind == 1 else 5
    subtype, block, after = media_type(data, 4 + 8 * fields)
    (interval,) = struct.unpack_from('<q', block, 40)
    width, height = struct.unpack_from('<ii', block, 52)
    shown = '%s kind=%d %dx%d %s %.2f fps' % (whole, kind, width, height, fourcc(subtype), 1e7 / interval)
    if kind == 1:
        (option,) = struct.unpack_from('<I', data, 4 + 8 * 3 + 4)
        (enabled,) = struct.unpack_from('<i', data, after + 28)
        (quality,) = struct.unpack_from('<d', data, after + 44)
        (length,) = struct.unpack_from('<I', data, after + 72)
        compressor = text(data[after + 76:after + 76 + length])
        return 'avi %s option=%d compressor=%d "%s" quality=%.2f' % (shown, option, enabled, compressor, quality)
    (audio_lead,) = struct.unpack_from('<I', data, after)
    after_audio = after + audio_lead + 4
    (count,) = struct.unpack_from('<I', data, after_audio)
    words = struct.unpack_from('<24i', data, after_audio + 4)
    return 'mpeg %s params=%d stream=%d rate=%d bits=%d word8=%d word9=%d audio=%d' % (
        shown, count, words[2], words[3], words[4], words[8], words[9], words[13])


ole = olefile.OleFileIO(sys.argv[1])
for entry in sorted(ole.listdir(streams=True, storages=True)):
    path = '/'.join(entry)
    if ole.get_type(entry) != olefile.STGTY_STREAM:
        print('storage', path)
        continue
    data = ole.openstream(entry).read()
    if entry[-1] in ('VideoInfoList', 'AudioInfoList'):
        for at in range(0, len(data) - len(data) % RECORD, RECORD):
            record = data[at:at + RECORD]
            lead, display_length = struct.unpack_from('<II', record, 0)
            kind, kind_type, flag = (struct.unpack_from('<I', record, offset)[0] for offset in (1472, 1480, 1488))
            print('entry %s %d %d kind=%d type=%d flag=%d %s|%s|%s' % (
                path, lead, display_length, kind, kind_type, flag, text(record[8:136]), text(record[1184:1384]),
                text(record[1388:1468])))
    else:
        print('settings', path, settings(entry, data))
