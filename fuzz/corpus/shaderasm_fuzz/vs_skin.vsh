vs.1.1
; two bones
mul r0, v2.zyxw, c9.x
mov a0.x, r0.x
m4x3 r1.xyz, v0, c[a0.x + 32]
mov a0.x, r0.y
m4x3 r2.xyz, v0, c[a0.x + 32]
add r3.x, c8.y, -v1.x
mul r1.xyz, r1, v1.x
mad r1.xyz, r2, r3.x, r1
mov r1.w, c8.y
m4x4 oPos, r1, c0
rsq r4.w, r1.w
rcp r4.x, r4.w
max r5, r4, c8.x
min r5, r5, c8.y
slt r6, r5, r4
sge r7, r5, r4
expp r8, r4.x
logp r9, r4.x
lit r10, r4
dp3 oFog.x, r1, c10
mov oT0.xy, v7
mov oD1, r6 // end
