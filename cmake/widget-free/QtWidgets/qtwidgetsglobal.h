// Every Qt Widgets header includes this one first. Widget-free libraries see this
// folder ahead of Qt's, so a widget header there stops the build here.
#error "widget-free code includes a Qt Widgets header; move the file to the folder's WIDGETS"
