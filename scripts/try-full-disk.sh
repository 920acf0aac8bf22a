#!/usr/bin/env bash
# Every writer on a full disk, one row per kind of file and size of disk: a
# 64-particle model writing one kind of result file only, run by the console
# program in a small tmpfs (4 KiB to 64 KiB). A row gives the exit status
# and the last line of the console; a status of 128 or more (a signal) is a
# fault. Needs root (mount).
#
#   scripts/try-full-disk.sh build/bin/tolvapp
set -uo pipefail
tolvapp="$(realpath "${1:?tolvapp path}")"
work="$(mktemp -d /tmp/try-full-disk.XXXXXX)"
disk="$work/disk"
mkdir -p "$disk"

model() { # $1: PostProcessing switches, $2: further Output elements
  cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="job"/></Header>
  <Material name="steel">
    <ReferenceDensity value="7850"/>
    <StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/>
  </Material>
  <Component name="c">
    <Body name="block" type="Block" material="steel">
      <Geometry dp="0.001" x0="0.0005" y0="0" z0="0" lx="0.004" ly="0.004" lz="0.004"/>
      <InitialVelocity vx="-100" vy="0" vz="0"/>
    </Body>
  </Component>
  <Grid gimp="0" mass_cutoff="1.0e-12">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="0" boundary="1"/>      <XMax value="0.008" boundary="0"/>
      <YMin value="-0.002" boundary="0"/> <YMax value="0.006" boundary="0"/>
      <ZMin value="-0.002" boundary="0"/> <ZMax value="0.006" boundary="0"/>
    </Cell>
  </Grid>
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.6"/>
    <EndTime value="5.0e-6"/>
  </Solution>
  <Output>
    <Console print_time="1e-6"/>
    <PostProcessing time_interval="2.5e-7" $1 var="pres|seqv|velocity_0|body"/>
$2  </Output>
</Orvantide>
EOF
}

kinds=(
  "h5part|h5part=\"1\" vtk_data=\"0\" tecplot=\"0\"|"
  "vtu|h5part=\"0\" vtk_data=\"1\" tecplot=\"0\"|"
  "grid vtu|h5part=\"0\" vtk_data=\"0\" tecplot=\"0\" OutGridData=\"2\"|"
  "tecplot|h5part=\"0\" vtk_data=\"0\" tecplot=\"1\"|"
  "cell results|h5part=\"0\" vtk_data=\"0\" tecplot=\"0\" cellresult=\"1\"|"
  "restart|h5part=\"0\" vtk_data=\"0\" tecplot=\"0\"|    <Restart time_interval=\"5e-7\"/>"
)
signals=0
printf '%-13s %5s %6s  %s\n' kind size status "last line"
for k in "${kinds[@]}"; do
  IFS='|' read -r name switches extra <<<"$k"
  for size in 4 8 12 16 20 24 28 32 40 48 56 64; do
    mount -t tmpfs -o size=${size}k tmpfs "$disk" || { echo "mount failed (root needed)"; exit 2; }
    model "$switches" "$extra" >"$disk/job.xmp" 2>/dev/null
    # The model itself may not fit: the row then shows the refusal.
    (cd "$disk" && "$tolvapp" job >"$work/out" 2>&1)
    status=$?
    last="$(grep -v '^\s*$' "$work/out" | tail -1 | cut -c1-110)"
    [ "$status" -ge 128 ] && signals=$((signals + 1))
    printf '%-13s %4sk %6s  %s\n' "$name" "$size" "$status" "$last"
    umount "$disk"
  done
done
rm -rf "$work"
echo "rows ended by a signal: $signals"
[ "$signals" -eq 0 ]
