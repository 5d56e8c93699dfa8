#pragma once

// The automation protocol between the program and the CAD on the D-Bus
// session bus: the CAD owns the bus name and serves the objects below; the
// program calls them. Points travel as arrays of three doubles (X, Y, Z).
namespace cadbus {

inline constexpr char serviceName[] = "org.letravo.StandinCad";
// LibreCAD's bridge serves the same interfaces (those it can) under its own name.
inline constexpr char libreCadServiceName[] = "org.letravo.LibreCad";

// Fixed objects. Layers and texts live under the layer table and the texts
// folder, one object per layer index or text.
inline constexpr char applicationPath[] = "/Application";
inline constexpr char documentPath[] = "/Document";
inline constexpr char entitySpacePath[] = "/Document/ModelSpace";
inline constexpr char layerTablePath[] = "/Document/Layers";
inline constexpr char pointInputPath[] = "/Document/Utility";
inline constexpr char textsPath[] = "/Document/Texts";

inline constexpr char applicationInterface[] = "org.letravo.StandinCad.Application";
inline constexpr char documentInterface[] = "org.letravo.StandinCad.Document";
inline constexpr char entitySpaceInterface[] = "org.letravo.StandinCad.EntitySpace";
inline constexpr char layerTableInterface[] = "org.letravo.StandinCad.LayerTable";
inline constexpr char layerInterface[] = "org.letravo.StandinCad.Layer";
inline constexpr char pointInputInterface[] = "org.letravo.StandinCad.PointInput";
inline constexpr char textEntityInterface[] = "org.letravo.StandinCad.TextEntity";
// LibreCAD's drawing view is a widget, no window of its own: the bridge
// tells its rectangle within the drawing window, on the document object.
inline constexpr char canvasInterface[] = "org.letravo.LibreCad.Canvas";
// Hooks for tests, on the application object; never answered as busy.
inline constexpr char testingInterface[] = "org.letravo.StandinCad.Testing";

// The CAD is busy: the same call may succeed later.
inline constexpr char errorRetryLater[] = "org.letravo.StandinCad.Error.RetryLater";
// The user cancelled a prompt.
inline constexpr char errorCancelled[] = "org.letravo.StandinCad.Error.Cancelled";
inline constexpr char errorUnknownVariable[] = "org.letravo.StandinCad.Error.UnknownVariable";
inline constexpr char errorInvalidArgument[] = "org.letravo.StandinCad.Error.InvalidArgument";
inline constexpr char errorReadOnly[] = "org.letravo.StandinCad.Error.ReadOnly";
inline constexpr char errorNoSuchObject[] = "org.letravo.StandinCad.Error.NoSuchObject";
inline constexpr char errorFailed[] = "org.letravo.StandinCad.Error.Failed";

} // namespace cadbus
