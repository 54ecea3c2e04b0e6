# Copies the firmware registry and images from FROM to TO (cmake -P).
file(GLOB images ${FROM}/*.bin)
file(MAKE_DIRECTORY ${TO})
file(COPY ${FROM}/registry.json ${images} DESTINATION ${TO})
