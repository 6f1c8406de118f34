#!/usr/bin/env bash
# The production workload against outside tools, in one run on one machine:
# N 5 s 720 x 480 29.97 fps DV clips with 48 kHz stereo, joined by 1 s
# dissolves, produced to an MPEG-2 program stream (6 Mb/s, MP2 224 kb/s) by
# the producer, by MLT's melt and by an ffmpeg xfade/acrossfade graph; and
# the same storyboard to DV by the producer and by ffmpeg re-encoding it.
#
#   bench/peers.sh <build folder> [clip count ...]      (default: 10 20 40)
#
# RUNS=R (default 1) runs the producer, melt and the ffmpeg graphs R times
# each, in turn, and prints the median of the pairwise ratios as well: a
# pair shares the machine's speed of the moment, so the median holds when
# other work on the machine comes and goes.
#
# CORES=LIST (taskset's list, "0,1") runs every measured command on those
# cores only. BUSY=1 keeps every other core busy with a spinning process
# while they run (every core, when CORES is not given).
#
# Every tool is timed as a whole process, the producer too (the benchmark
# run with --production-only: its start, the plug-ins' registration, the
# production, its end), so that the producer's start and end count as the
# others' do: one line per count gives each tool's wall seconds, processor
# seconds (user and system, all threads) and peak resident MiB, and the
# ratios between those whole processes. The producer's figures against
# libavcodec's own work on the same clips (to bound, cpu to codec) come
# from another run of the benchmark that times both inside its one
# process, and are labelled so. The luma PSNR of the frames no dissolve
# touches is given for the producer and for the codec alone. Needs ffmpeg,
# and melt for its line (skipped when missing).
set -euo pipefail

build=${1:?build folder}
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(10 20 40)
bench=$build/bin/bench_ProductionFloor
[ -x "$bench" ] || { echo "no $bench" >&2; exit 1; }

work=$(mktemp -d /tmp/kestrelon-peers.XXXXXX)
spinners=()
cleanup() {
    [ ${#spinners[@]} -gt 0 ] && kill "${spinners[@]}" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
# Whether core $1 is in taskset's list $2 ("0,1", "0-3,6").
in_list() {
    local part
    for part in ${2//,/ }; do
        if [[ $part == *-* ]]; then
            [ "$1" -ge "${part%-*}" ] && [ "$1" -le "${part#*-}" ] && return 0
        elif [ "$1" -eq "$part" ]; then
            return 0
        fi
    done
    return 1
}
if [ "${BUSY:-0}" = 1 ]; then
    for ((core = 0; core < $(nproc --all); ++core)); do
        [ -n "${CORES:-}" ] && in_list "$core" "$CORES" && continue
        taskset -c "$core" sh -c 'while :; do :; done' &
        spinners+=($!)
    done
fi

# Wall seconds, peak MiB and processor seconds of a command: "W P C".
measure() {
    /usr/bin/time -f '%e %M %U %S' -o "$work/time" "${pin[@]}" "$@" >"$work/out" 2>&1 || {
        echo "failed: $*" >&2
        tail -5 "$work/out" >&2
        return 1
    }
    awk '{ printf "%.2f %.0f %.2f\n", $1, $2 / 1024, $3 + $4 }' "$work/time"
}

# The luma PSNR (dB) of frames 32 to 117 of a production or an encoding
# against the same frames of a clip: for a production of the clips, the
# first clip's frames that no dissolve touches. The frames are paired by
# their numbers, stamped anew at 29.97, whatever times the files give them.
untouched_psnr() {
    local frames="trim=start_frame=32:end_frame=118,settb=1/30000,setpts=N*1001,format=yuv420p"
    ffmpeg -nostats -i "$1" -i "$2" -lavfi "[0:v]$frames[a];[1:v]$frames[b];[a][b]psnr" -f null - 2>&1 |
        sed -nE 's/.*PSNR y:([0-9.]+|inf).*/\1/p'
}

# The median of its arguments.
median() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cat >"$work/profile" <<'EOF'
description=720x480 29.97 square pixels
frame_rate_num=30000
frame_rate_den=1001
width=720
height=480
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=3
display_aspect_den=2
colorspace=601
EOF

for n in "${counts[@]}"; do
    clips=$work/clips$n
    mkdir -p "$clips"
    for ((i = 0; i < n; ++i)); do
        ffmpeg -v error -y -f lavfi -i "testsrc2=size=720x480:rate=30000/1001,hue=h=$((i * 37 % 360))" \
            -f lavfi -i "sine=frequency=$((300 + i * 20)):sample_rate=48000" -t 5 \
            -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ac 2 -ar 48000 "$(printf '%s/clip%03d.avi' "$clips" "$i")"
    done
    mapfile -t files < <(ls "$clips"/*.avi)

    # melt: a luma mix of 30 frames after each clip from the second on.
    args=("${files[0]}")
    for ((i = 1; i < n; ++i)); do
        args+=("${files[i]}" -mix 30 -mixer luma -mixer mix:-1)
    done
    # ffmpeg: xfade and acrossfade at each join.
    inputs=() graph="" v="[0:v]" a="[0:a]"
    for ((i = 0; i < n; ++i)); do inputs+=(-i "${files[i]}"); done
    for ((i = 1; i < n; ++i)); do
        graph+="$v[$i:v]xfade=transition=fade:duration=1:offset=$((4 * i))[v$i];"
        graph+="$a[$i:a]acrossfade=d=1[a$i];"
        v="[v$i]" a="[a$i]"
    done
    graph=${graph%;}

    # The producer, melt, MPEG-2 and DV, and the two ffmpeg graphs in turn,
    # each a whole process; then the producer against libavcodec's own work
    # inside the benchmark's process.
    ratios=() cpuRatios=() boundRatios=() dvRatios=() meltRatios=() meltCpuRatios=() codecCpuRatios=()
    mw=- mp=- mc=-
    for ((run = 0; run < ${RUNS:-1}; ++run)); do
        read -r pw pp pc < <(measure "$bench" --benchmark_filter='^ProduceDvToMpeg2/' --production-only \
            --keep "$work/ours.vob" "$clips")
        if command -v melt >/dev/null; then
            read -r mw mp mc < <(measure melt -quiet -profile "$work/profile" "${args[@]}" \
                -consumer "avformat:$work/melt.vob" f=vob vcodec=mpeg2video vb=6000k acodec=mp2 ab=224k real_time=-1)
            meltRatios+=("$(awk -v p="$pw" -v m="$mw" 'BEGIN { printf "%.2f", p / m }')")
            meltCpuRatios+=("$(awk -v p="$pc" -v m="$mc" 'BEGIN { printf "%.2f", p / m }')")
        fi
        read -r fw fp fc < <(measure ffmpeg -v error -y "${inputs[@]}" -filter_complex "$graph" -map "$v" -map "$a" \
            -c:v mpeg2video -b:v 6000k -c:a mp2 -b:a 224k -f vob "$work/ffmpeg.vob")
        read -r dw dp dc < <(measure "$bench" --benchmark_filter='^ProduceDvToDv/' --production-only \
            --keep-dv "$work/ours.avi" "$clips")
        read -r gw gp gc < <(measure ffmpeg -v error -y "${inputs[@]}" -filter_complex "$graph" -map "$v" -map "$a" \
            -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le "$work/ffmpeg.avi")
        # Inside one process: the production, then libavcodec decoding and
        # encoding the same clips directly (floor) and as a pipeline (bound);
        # it also checks the production's untouched frames.
        "${pin[@]}" "$bench" --benchmark_filter='^ProduceDvToMpeg2/' "$clips" >"$work/ours.out" 2>&1 || {
            echo "failed: $bench --benchmark_filter='^ProduceDvToMpeg2/' $clips" >&2
            tail -5 "$work/ours.out" >&2
            exit 1
        }
        ours=$(grep '^produce:' "$work/ours.out")
        ratios+=("$(awk -v p="$pw" -v f="$fw" 'BEGIN { printf "%.2f", p / f }')")
        cpuRatios+=("$(awk -v p="$pc" -v f="$fc" 'BEGIN { printf "%.2f", p / f }')")
        boundRatios+=("$(sed -E 's/.*to bound ([0-9.]+).*/\1/' <<<"$ours")")
        dvRatios+=("$(awk -v d="$dw" -v g="$gw" 'BEGIN { printf "%.2f", d / g }')")
        codecCpuRatios+=("$(sed -E 's/.*cpu to codec ([0-9.]+).*/\1/' <<<"$ours")")
        if [ "${RUNS:-1}" -gt 1 ]; then
            echo "clips $n run $((run + 1)), whole processes: producer ${pw} s cpu ${pc} s, melt ${mw} s cpu ${mc} s," \
                "ffmpeg xfade ${fw} s cpu ${fc} s; DV ${dw} s against ${gw} s, ratio ${dvRatios[-1]};" \
                "inside the benchmark: to bound ${boundRatios[-1]}, cpu to codec ${codecCpuRatios[-1]}"
        fi
    done

    # The untouched frames against the codec alone: ffmpeg decoding the
    # first clip and encoding it to MPEG-2 at the production's rate, and to
    # DV; the producer's figure over every clip is on its psnr line.
    ffmpeg -v error -y -i "${files[0]}" -an -c:v mpeg2video -b:v 6000k "$work/alone.mpg"
    ffmpeg -v error -y -i "${files[0]}" -an -c:v dvvideo -pix_fmt yuv411p "$work/alone.avi"
    echo "clips $n: untouched luma PSNR (first clip, dB): MPEG-2 producer $(untouched_psnr "$work/ours.vob" "${files[0]}")," \
        "ffmpeg $(untouched_psnr "$work/alone.mpg" "${files[0]}"); DV producer $(untouched_psnr "$work/ours.avi" "${files[0]}")," \
        "ffmpeg $(untouched_psnr "$work/alone.avi" "${files[0]}"); $(grep '^psnr:' "$work/ours.out" || true) over all clips"
    rate=$(ffprobe -v error -select_streams v:0 -show_entries format=bit_rate,duration -of csv=p=0 "$work/ours.vob" || true)
    echo "clips $n, whole processes: producer ${pw} s cpu ${pc} s ${pp} MiB; melt ${mw} s cpu ${mc} s ${mp} MiB;" \
        "ffmpeg xfade ${fw} s cpu ${fc} s ${fp} MiB"
    awk -v p="$pw" -v pc="$pc" -v m="$mw" -v mc="$mc" -v f="$fw" -v fc="$fc" -v n="$n" 'BEGIN {
        if (m != "-") printf "clips %d, whole processes: producer/melt %.2f, cpu %.2f", n, p / m, pc / mc
        else printf "clips %d, whole processes: melt missing", n
        printf "; producer/ffmpeg xfade %.2f, cpu %.2f\n", p / f, pc / fc }'
    awk -v d="$dw" -v g="$gw" -v dp="$dp" -v gp="$gp" -v n="$n" 'BEGIN {
        printf "clips %d, whole processes: DV producer %.2f s %d MiB, ffmpeg re-encoding %.2f s %d MiB, ratio %.2f\n", n, d, dp, g, gp, d / g }'
    echo "clips $n, inside the benchmark's process (the production against libavcodec alone): $ours"
    if [ "${RUNS:-1}" -gt 1 ]; then
        meltMedians=missing
        [ ${#meltRatios[@]} -gt 0 ] &&
            meltMedians="$(median "${meltRatios[@]}"), cpu $(median "${meltCpuRatios[@]}")"
        echo "clips $n: medians over ${RUNS} pairs of whole processes: producer/melt $meltMedians," \
            "producer/ffmpeg xfade $(median "${ratios[@]}"), cpu $(median "${cpuRatios[@]}"), DV $(median "${dvRatios[@]}");" \
            "inside the benchmark: to bound $(median "${boundRatios[@]}"), cpu to codec $(median "${codecCpuRatios[@]}")"
    fi
    echo "clips $n: producer's MPEG-2 (duration, bit rate): $rate"
    rm -rf "$clips" "$work"/*.vob "$work"/*.avi "$work"/*.mpg
done
