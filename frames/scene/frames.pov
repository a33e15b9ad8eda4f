// One frame of the engine sequence: povray +Iframes.pov Declare=Frame=N (N = 0..25),
// 800 x 600. What each frame shows is planned at the top of engine.inc. The rows below are
// applied one after another from the first frame of the view, so each frame changes from
// the one before only what its own row says.
#version 3.7;

#ifndef (Frame)
    #declare Frame = 0;
#end

global_settings {
    assumed_gamma 1.0
    max_trace_level 6
    ambient_light rgb 0
    radiosity {
        pretrace_start 0.08
        pretrace_end 0.01
        count 120
        nearest_count 8
        error_bound 0.6
        recursion_limit 1
        low_error_factor 0.5
        gray_threshold 0.0
        minimum_reuse 0.015
        brightness 0.55
        adc_bailout 0.01 / 2
    }
}

#include "engine.inc"
#include "transforms.inc"

// ---- The state of every part: 0 not shown, 1 whole, 2 cut, 3 cut behind its front ----

#declare S_DrumR = 1;       #declare S_DiscR = 1;        #declare S_Pump = 1;
#declare S_PistonG = 1;     #declare S_YokeR = 1;        #declare S_LongRodUpper = 1;
#declare S_LongRodLower = 1; #declare S_YokeI = 1;       #declare S_PistonI = 1;
#declare S_RodI = 1;        #declare S_ConrodC = 1;      #declare S_PinC = 1;
#declare S_Cylinder = 1;    #declare S_Fitting = 1;      #declare S_Crankcase = 1;
#declare S_Front = 1;       #declare S_EndPlate = 1;     #declare S_UpperBolts = 1;
#declare S_LowerBolts = 1;  #declare S_Liner = 1;        #declare S_PistonO = 1;
#declare S_RodO = 1;        #declare S_YokeL = 1;        #declare S_OrangePins = 1;
#declare S_SideRods = 1;    #declare S_SideConrods = 1;  #declare S_SidePins = 1;
#declare S_Webs = 1;        #declare S_Crankshaft = 1;   #declare S_DrumL = 1;
#declare View = 1;
#declare Turn = transform { }

// The camera, in the plan's axes, and the height of the page the engine stands on. The
// first view's camera stands far off, in front, above and to the right, so that it looks
// into the right drum and the pump housing and, with little perspective, the cut housing
// of the last frames still fills the picture; the second view frames each turn for itself.
#declare LookAt = <-46.6, -19.8, 21.0>;
#declare CamDir = vnormalize(<0.696, 0.469, 0.544>);
#declare CamDist = 3000;
#declare CamAngle = 10.19;
#declare Ground = -92;
// Where the second view starts or turns: the point looked at, the camera's angle, the page.
#macro Frame2(L, A, G)
    #declare LookAt = L; #declare CamAngle = A; #declare Ground = G;
#end

// The second view's turns, about the fixed point Pivot. Upright stands the cylinder
// pointing down with the crankcase's open side towards +Z.
#declare Pivot = <-133, -25, 0>;
#declare Upright = transform { matrix <0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0> }
#declare Lying = transform { rotate y * 180 rotate z * -35 }

#macro Row(N)
    #switch (N)
        // ---- first view ----
        #case (0) #break
        #case (1) #declare S_DrumR = 2; #break
        #case (2) #declare S_Pump = 2; #break
        #case (3) #declare S_DrumR = 0; #declare S_DiscR = 0; #declare S_PistonG = 0; #break
        #case (4) #declare S_Pump = 0; #break
        #case (5) #declare S_Cylinder = 2; #declare S_Crankcase = 3; #declare S_Fitting = 0; #break
        #case (6) #declare S_DrumL = 0; #break
        #case (7) #declare S_Liner = 2; #break
        #case (8)
            #declare S_YokeL = 2; #declare S_YokeI = 2; #declare S_YokeR = 2;
            #declare S_Webs = 2; #declare S_Crankcase = 2; #declare S_Front = 2;
            #declare S_EndPlate = 2; #declare S_UpperBolts = 0; #declare S_LongRodUpper = 0;
            #declare S_PistonI = 2; #declare S_PistonO = 2;
            #break
        #case (9)
            #declare S_PistonI = 0; #declare S_RodI = 0; #declare S_YokeI = 0;
            #declare S_LongRodLower = 0; #declare S_YokeR = 0;
            #break
        #case (10)
            #declare S_PistonO = 0; #declare S_RodO = 0; #declare S_YokeL = 0;
            #declare S_OrangePins = 0; #declare S_SideRods = 0;
            #break
        #case (11) #declare S_Liner = 0; #break
        #case (12)
            #declare S_ConrodC = 0; #declare S_PinC = 0; #declare S_SideConrods = 0;
            #declare S_SidePins = 0; #declare S_Webs = 0;
            #break
        // ---- second view ----
        // From low enough that a line down the bore passes over the webs and inside the
        // liner's rim, so that the crown shows in 14.
        #case (13)
            #declare View = 2;
            #declare CamDir = vnormalize(<0.95, 0.28, 0.16>);
            #declare CamDist = 870;
            Frame2(<-122.0, -22.3, -29.5>, 30.43, -92)
            #declare S_DrumR = 0; #declare S_DiscR = 0; #declare S_Pump = 0;
            #declare S_PistonG = 0; #declare S_YokeR = 0; #declare S_LongRodUpper = 0;
            #declare S_LongRodLower = 0; #declare S_Crankcase = 2; #declare S_Front = 2;
            #break
        #case (14) #declare S_YokeI = 0; #declare S_PistonI = 0; #declare S_RodI = 0; #break
        #case (15)
            #declare S_Webs = 0; #declare S_ConrodC = 0; #declare S_PinC = 0;
            #declare S_SideConrods = 0; #declare S_SidePins = 0;
            #break
        #case (16)
            #declare S_Crankshaft = 0; #declare S_EndPlate = 0;
            #declare S_UpperBolts = 0; #declare S_LowerBolts = 0;
            #break
        #case (17) #declare S_Liner = 0; #declare S_Fitting = 0; #break
        #case (18)    // from the turns on, seen a little more from above
            #declare CamDir = vnormalize(<0.92, 0.45, 0.24>);
            #declare Turn = transform { Upright rotate y * 30 }
            Frame2(<-127.7, -26.7, 1.3>, 37.50, -211)
            #break
        #case (19)    // the feet and the lower port window to the viewer, tipped a little
            #declare Turn = transform {
                Upright rotate y * -145 Axis_Rotate_Trans(<-0.252, 0, 0.968>, -10)
            }
            Frame2(<-140.3, -1.9, 3.2>, 35.98, -210.8)
            #break
        #case (20)
            #declare Turn = transform { Upright rotate y * -232 }
            Frame2(<-130.4, -20.7, 0.7>, 38.64, -211)
            #break
        #case (21) #declare S_Cylinder = 2; #break
        #case (22) #declare S_DrumL = 0; #break
        #case (23)
            #declare Turn = transform { Lying }
            Frame2(<-128.7, -23.4, -0.5>, 32.97, -140)
            #break
        #case (24)
            #declare Turn = transform { rotate x * -25 rotate y * -104.5 }
            Frame2(<-127.1, -39.2, 22.7>, 24.56, -115.5)
            #break
        #case (25)
            #declare S_PistonO = 0; #declare S_RodO = 0; #declare S_YokeL = 0;
            #declare S_OrangePins = 0; #declare S_SideRods = 0;
            #break
    #end
#end

#if (Frame <= 12)
    #for (N, 0, Frame) Row(N) #end
#else
    #for (N, 13, Frame) Row(N) #end
#end

// ---- The engine as this frame shows it -----------------------------------------------

#declare Engine = union {
    Show(DrumR, S_DrumR, T_OrangeCut)
    Show(DiscR, S_DiscR, T_AluCut)
    Show(PumpHousing, S_Pump, T_AluCut)
    Show(PistonG, S_PistonG, T_AluCut)
    Show(YokeR, S_YokeR, T_PaleYellowCut)
    Show(LongRodUpper, S_LongRodUpper, T_PaleYellowCut)
    Show(LongRodLower, S_LongRodLower, T_PaleYellowCut)
    Show(YokeI, S_YokeI, T_PaleYellowCut)
    Show(PistonI, S_PistonI, T_PistonCut)
    Show(RodI, S_RodI, T_AluCut)
    Show(ConrodC, S_ConrodC, T_BlueCut)
    Show(PinC, S_PinC, T_AluCut)
    Show(Cylinder, S_Cylinder, T_AluCut)
    Show(Fitting, S_Fitting, T_AluCut)
    Show(CrankcaseShell, S_Crankcase, T_AluCut)
    Show(CrankcaseFront, S_Front, T_AluCut)
    Show(EndPlate, S_EndPlate, T_AluCut)
    #if (S_UpperBolts) PlateBolt(0) PlateBolt(1) #end
    #if (S_LowerBolts) PlateBolt(2) PlateBolt(3) #end
    Show(Liner, S_Liner, T_LinerCut)
    Show(PistonO, S_PistonO, T_PistonCut)
    Show(RodO, S_RodO, T_AluCut)
    Show(YokeL, S_YokeL, T_PaleYellowCut)
    Show(OrangePins, S_OrangePins, T_AluCut)
    Show(SideRods, S_SideRods, T_PaleYellowCut)
    Show(SideConrods, S_SideConrods, T_BlueCut)
    Show(SidePins, S_SidePins, T_AluCut)
    Show(Webs, S_Webs, T_WebCut)
    Show(Crankshaft, S_Crankshaft, T_AluCut)
    Show(DrumL, S_DrumL, T_OrangeCut)
}

// The plan's axes are right-handed with Z towards the viewer; POV-Ray's are left-handed,
// so the last step turns Z round and the cameras stand on POV-Ray's -Z side.
#declare Placed = object { Engine translate -Pivot transform { Turn } translate Pivot scale <1, 1, -1> }
object { Placed }

// In the second view a weak spot from the crankcase end lights the bore and the crown; it
// turns with the engine.
#if (View = 2)
    light_source {
        <-60, 0, 0> color rgb 0.35
        spotlight point_at <-160, 0, 0> radius 12 falloff 18
        shadowless
        translate -Pivot transform { Turn } translate Pivot scale <1, 1, -1>
    }
#end

// ---- Camera and lights --------------------------------------------------------------

background { srgb 1 }

#declare Mirror = <1, 1, -1>;
#declare CamLoc = (LookAt + CamDir * CamDist) * Mirror;
#declare CamAt = LookAt * Mirror;

camera {
    perspective
    location CamLoc
    look_at CamAt
    right x * 4 / 3
    angle CamAngle
}

// The same light rig for both views, set relative to the camera: a soft key light above
// and to the left, a fill light from the right, a rim light from behind, and a weak
// shadowless light at the camera so that bores and hollows read.
#declare Fwd = vnormalize(CamAt - CamLoc);
#declare Rgt = vnormalize(vcross(y, Fwd));
#declare Up = vcross(Fwd, Rgt);

light_source {
    CamAt - Fwd * 1300 - Rgt * 1000 + Up * 1400
    color rgb 0.80
    area_light Rgt * 320, Up * 320, 5, 5
    adaptive 1
    circular orient
}
light_source { CamAt - Fwd * 900 + Rgt * 1300 + Up * 150 color rgb 0.18 shadowless }
light_source { CamAt + Fwd * 1400 + Up * 900 + Rgt * 200 color rgb 0.15 shadowless }
light_source { CamLoc + Up * 40 color rgb 0.12 shadowless }

// The page under the engine: pure white but for the engine's soft shadow from a light
// above it, a little towards the camera, which lights nothing else.
#declare Back = vnormalize(<Fwd.x, 0, Fwd.z>);
light_group {
    light_source {
        <CamAt.x, Ground + 1600, CamAt.z> - Back * 300
        color rgb 1
        area_light x * 500, z * 500, 5, 5
        adaptive 1
        circular orient
    }
    object { Placed no_image no_reflection no_radiosity }
    plane {
        y, Ground
        texture { pigment { srgb 1 } finish { emission 0.5 diffuse 0.7 specular 0 } }
        no_radiosity
        no_reflection
    }
    global_lights off
}
